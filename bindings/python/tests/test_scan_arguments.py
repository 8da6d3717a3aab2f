# SPDX-License-Identifier: Apache-2.0
"""Bad arguments to the scanner raise TypeError or ValueError, never crash the interpreter; a
scanner closed while other threads scan waits for them."""

import os
import subprocess
import sys
import textwrap

import pytest

import matchproof
from matchproof import Scanner

HERE = os.path.dirname(os.path.abspath(__file__))
CARD = "4556 7375 8689 9855"


@pytest.fixture(scope="module")
def sample(tmp_path_factory):
    path = tmp_path_factory.mktemp("arguments") / "sample.log"
    path.write_text(f"card {CARD}\n")
    return path


# (what is called, the exception). `s` is a Scanner, `path` a readable file.
BAD_ARGUMENTS = [
    ("Scanner(validators=5)", TypeError),
    ("Scanner(validators=[1])", TypeError),
    ("Scanner(validators=b'iban')", TypeError),
    ("Scanner(validators=[])", ValueError),
    ("Scanner(validators='nope')", ValueError),
    ("Scanner(min_confidence=None)", TypeError),
    ("Scanner(min_confidence='certain')", ValueError),
    ("Scanner(all_matches='no')", TypeError),
    ("Scanner(all_matches=None)", TypeError),
    ("Scanner(all_matches=2)", TypeError),
    ("s.scan(None)", TypeError),
    ("s.scan(5)", TypeError),
    ("s.scan('card', show_values='no')", TypeError),
    ("s.scan('card', show_values=None)", TypeError),
    ("s.scan_file(None)", TypeError),
    ("s.scan_file(0)", TypeError),  # an int would read a file descriptor
    ("s.scan_file(path, binary=None)", TypeError),
    ("s.scan_file(path, show_values='yes')", TypeError),
    ("s.scan_file_bytes(None)", TypeError),
    ("s.scan_file_bytes('card')", TypeError),
    ("s.scan_file_bytes(b'card', binary=-1)", TypeError),
    ("s.redact(None)", TypeError),
    ("s.redact(bytearray(b'card'))", TypeError),
    ("s.redact('card', style=None)", ValueError),
    ("s.redact('card', style=['mask'])", ValueError),
    ("s.redact('card', style='hash')", ValueError),
    ("matchproof.mask('luhn10', None)", TypeError),
    ("matchproof.mask('luhn10', b'4556')", TypeError),
    ("matchproof.mask(None, '4556')", TypeError),
    ("matchproof.scan(None)", TypeError),
    ("matchproof.scan('card', min_confidence=3)", TypeError),
    ("matchproof.scan('card', validators=7)", TypeError),
    ("matchproof.scan_file(path, all_matches='yes')", TypeError),
    ("matchproof.redact('card', style='nope')", ValueError),
]


@pytest.mark.parametrize("call, error", BAD_ARGUMENTS, ids=[c for c, _ in BAD_ARGUMENTS])
def test_bad_arguments_raise(call, error, sample):
    s = Scanner()
    with pytest.raises(error):
        eval(call, {"Scanner": Scanner, "matchproof": matchproof, "s": s, "path": sample})


def run_python(code):
    """Runs code in a fresh interpreter with this package: a crash is a status, not the end
    of the test run."""
    env = dict(os.environ, PYTHONPATH=os.path.dirname(HERE))
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True,
                          env=env, timeout=120)


# The scans under the public methods: lengths, offsets and buffers are checked before the
# native call reads memory.
RAW_CALLS = [
    ("s._scan_raw_utf8(b'card 4556', -1)", "ValueError"),
    ("s._scan_raw_utf8(b'card 4556', 10)", "ValueError"),
    ("s._scan_raw_utf8(b'card 4556', 1 << 62)", "ValueError"),
    ("s._scan_raw_utf8(b'card 4556', 2.5)", "TypeError"),
    ("s._scan_raw_utf8(None)", "TypeError"),
    ("s._scan_raw_utf8('card')", "TypeError"),
    ("s._scan_raw_utf8(bytearray(4), 5)", "ValueError"),
    ("s._scan_raw_utf8_part(b'', 4096, 100)", "TypeError"),  # an address
    ("s._scan_raw_utf8_part(b'', b'card', -1)", "ValueError"),
    ("s._scan_raw_utf8_part(b'', b'card', 5)", "ValueError"),
    ("s._scan_raw_utf8_part(None, b'card')", "TypeError"),
    ("s._scan_raw_utf8_part(b'', None)", "TypeError"),
    ("s._scan_raw_utf8_at(b'card', -1, 2)", "ValueError"),
    ("s._scan_raw_utf8_at(b'card', 2, 3)", "ValueError"),
    ("s._scan_raw_utf8_at(b'card', 0, -4)", "ValueError"),
    ("s._scan_raw_utf8_at(bytearray(b'card'), 0, 4)", "TypeError"),
    ("s._scan_raw_utf16(None)", "TypeError"),
    ("s._scan_raw_utf16('card')", "TypeError"),
]


@pytest.mark.parametrize("call, error", RAW_CALLS, ids=[c for c, _ in RAW_CALLS])
def test_raw_scans_check_their_arguments(call, error):
    run = run_python(f"""
        from matchproof import Scanner
        s = Scanner()
        try:
            {call}
        except Exception as e:
            print(type(e).__name__)
        else:
            print("no error")
    """)
    assert run.returncode == 0, run.stderr.decode()
    assert run.stdout.decode().strip() == error


def test_close_waits_for_the_scans_of_other_threads():
    # Threads scan a large text over and over; close() comes while they do. Each thread ends
    # on the ValueError of a closed scanner, every scan before it complete.
    run = run_python(f"""
        import threading, time
        from matchproof import Scanner
        s = Scanner()
        text = ("lorem ipsum dolor sit amet card {CARD} " * 20000).encode()
        expected = len(s.scan(text))
        outcomes = []
        started = threading.Barrier(5)

        def scan():
            started.wait()
            done = 0
            try:
                while True:
                    assert len(s.scan(text)) == expected
                    done += 1
            except ValueError as e:
                outcomes.append((str(e), done))

        threads = [threading.Thread(target=scan) for _ in range(4)]
        for t in threads:
            t.start()
        started.wait()
        time.sleep(0.3)
        s.close()
        s.close()
        for t in threads:
            t.join()
        print(sorted({{message for message, _ in outcomes}}), len(outcomes))
    """)
    assert run.returncode == 0, run.stderr.decode()
    assert run.stdout.decode().split() == ["['the", "scanner", "is", "closed']", "4"]


def test_a_closed_scanner_refuses_and_the_shared_one_is_rebuilt():
    s = Scanner()
    s.close()
    for call in (lambda: s.scan("card"), lambda: s.scan_file_bytes(b"card"),
                 lambda: s.redact("card")):
        with pytest.raises(ValueError, match="the scanner is closed"):
            call()
    # The module's functions share cached scanners: one closed by a caller is replaced.
    matchproof._scan.scanner().close()
    assert [f.validator for f in matchproof.scan(f"card {CARD}")] == ["luhn10"]
