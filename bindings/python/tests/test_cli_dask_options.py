# SPDX-License-Identifier: Apache-2.0
"""`matchproof scan --dask`: every option of `scan` is either passed on to the cluster's scan,
which honours it, or refused with status 2 before Python starts; none is dropped.

The options come from the command itself (`matchproof help --options scan`, hidden ones
included), so an option added later is walked too. The walk needs no cluster: a stand-in
interpreter records what it was asked to run. The options passed on are then run on a local
cluster, each against the same scan on one machine."""

import os
import stat
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
NOWHERE = "tcp://127.0.0.1:9"  # never reached: the stand-in does not connect

CARD = "4556 7375 8689 9855"
TEXT = (f"card {CARD}\n"
        "test card 4111 1111 1111 1111\n"  # a well-known example
        "routing 021000021\n"  # medium, and low for other validators
        "acct 5425233430109903\n"
        "number 123456782\n")  # low only

# A value that the command line accepts for each option that takes one (else a file's path).
VALUES = {
    "--format": "human",
    "--color": "always",
    "--validators": "rtn",
    "--min-confidence": "low",
    "--threads": "2",
    "--piece-bytes": "4096",
    "--redact-style": "label",
    "--fail-on": "high",
    "--max-filesize": "1M",
    "--glob": "*.txt",
    "--exclude": "*.log",
}

# Each option that is passed on, with what shows its effect: (the other options of both
# runs, the option as given, the inputs under the corpus). The walk checks that exactly these
# are passed on.
EFFECTS = {
    "--format": ([], ["--format", "human"], ["main.txt"]),
    "--color": (["--format", "human"], ["--color", "always"], ["main.txt"]),
    "--validators": ([], ["--validators", "rtn"], ["main.txt"]),
    "--min-confidence": ([], ["--min-confidence", "low"], ["main.txt"]),
    "--all-matches": (["--min-confidence", "low"], ["--all-matches"], ["main.txt"]),
    "--show-values": ([], ["--show-values"], ["main.txt"]),
    "--binary": ([], ["--binary"], ["binary"]),
    "--follow-symlinks": ([], ["--follow-symlinks"], ["links"]),
    "--fail-on": ([], ["--fail-on", "high"], ["medium.txt"]),
    "--allow-examples": ([], ["--allow-examples"], ["main.txt"]),
}


@pytest.fixture(scope="module")
def corpus(tmp_path_factory):
    root = tmp_path_factory.mktemp("dask-options")
    (root / "main.txt").write_text(TEXT)
    (root / "medium.txt").write_text("acct 5425233430109903\n")
    (root / "binary").mkdir()
    (root / "binary" / "data.bin").write_bytes(b"\0\1\2 card " + CARD.encode() + b"\n")
    (root / "outside").mkdir()
    (root / "outside" / "card.txt").write_text(f"card {CARD}\n")
    (root / "links").mkdir()
    (root / "links" / "note.txt").write_text("nothing here\n")
    os.symlink(root / "outside" / "card.txt", root / "links" / "card.txt")
    return root


@pytest.fixture()
def stand_in(tmp_path):
    """An interpreter that records its arguments (NUL-separated) and exits with
    $STAND_IN_STATUS (default 0)."""
    record = tmp_path / "arguments"
    script = tmp_path / "python"
    script.write_text(f"#!/bin/sh\nprintf '%s\\0' \"$@\" > '{record}'\n"
                      "exit ${STAND_IN_STATUS:-0}\n")
    script.chmod(script.stat().st_mode | stat.S_IXUSR)

    def run(*args, status=0, **kwargs):
        if record.exists():
            record.unlink()
        env = dict(os.environ, MATCHPROOF_PYTHON=str(script), STAND_IN_STATUS=str(status))
        done = subprocess.run([os.environ["MATCHPROOF_CLI"], "scan", *args], capture_output=True,
                              env=env, **kwargs)
        started = record.read_bytes().split(b"\0")[:-1] if record.exists() else None
        return done, None if started is None else [a.decode() for a in started]

    return run


def scan_options(cli):
    listing = subprocess.run([cli, "help", "--options", "scan"], capture_output=True, check=True)
    options = [line.split("\t") for line in listing.stdout.decode().splitlines()]
    assert ["PATH", "positional"] in options and ["--dask", "value"] in options, options
    return [(name, kind) for name, kind in options if name not in ("PATH", "--dask")]


def test_every_option_is_passed_on_or_refused(scan_cli, corpus, stand_in):
    passed_on = set()
    for name, kind in scan_options(scan_cli):
        given = [name] if kind == "flag" else [name, VALUES.get(name, str(corpus / "main.txt"))]
        run, started = stand_in("--dask", NOWHERE, *given, str(corpus / "main.txt"),
                                stdin=subprocess.DEVNULL)
        message = run.stderr.decode()
        if started is None:
            # Refused, before Python starts, saying which option.
            assert run.returncode == 2, (name, message)
            assert message.startswith("matchproof scan: " + name + " cannot be used with --dask")
            continue
        assert run.returncode == 0, (name, message)
        # Passed on, with its value, before the paths.
        paths = started.index("--")
        at = started.index(name, 0, paths)
        assert started[at : at + len(given)] == given, (name, started)
        passed_on.add(name)
    assert passed_on == set(EFFECTS)


def test_standard_input_is_refused_before_python_starts(stand_in, corpus):
    for args, stdin in [([], subprocess.PIPE), (["-"], subprocess.PIPE),
                        ([str(corpus / "main.txt"), "-"], subprocess.DEVNULL)]:
        run, started = stand_in("--dask", NOWHERE, *args, stdin=stdin, input=None)
        assert (run.returncode, started) == (2, None), args
        assert b"matchproof scan: --dask" in run.stderr and b"standard input" in run.stderr


@pytest.mark.parametrize("args, message", [
    (["--dask", NOWHERE, "--format", "sarif"], "SARIF needs a scan on one machine"),
    (["--dask", NOWHERE, "--format", "jsonl", "--color", "always"],
     "--color colours the human format only"),
    (["--dask", ""], "--dask needs the scheduler's address"),  # was a scan on this machine
])
def test_combinations_are_refused_before_python_starts(stand_in, corpus, args, message):
    run, started = stand_in(*args, str(corpus))
    assert (run.returncode, started) == (2, None)
    assert run.stderr.decode().startswith("matchproof scan: ") and message in run.stderr.decode()


@pytest.mark.parametrize("status", [3, 70, 255])
def test_a_status_beyond_two_is_an_error(stand_in, corpus, status):
    run, started = stand_in("--dask", NOWHERE, str(corpus / "main.txt"), status=status)
    assert started is not None
    assert run.returncode == 2
    assert f"matchproof scan: the Dask scan ended with status {status}".encode() in run.stderr


def test_a_package_that_cannot_be_imported_is_status_2(scan_cli, corpus, tmp_path):
    # A matchproof package that fails as it loads; `python3 -m` would exit with 1, the status
    # of findings.
    (tmp_path / "matchproof").mkdir()
    (tmp_path / "matchproof" / "__init__.py").write_text("raise ImportError('broken here')\n")
    env = dict(os.environ, MATCHPROOF_PYTHON=sys.executable, PYTHONPATH=str(tmp_path))
    run = subprocess.run([scan_cli, "scan", "--dask", NOWHERE, str(corpus / "main.txt")],
                         capture_output=True, env=env)
    assert run.returncode == 2
    assert run.stderr.decode().startswith(
        "matchproof scan: --dask cannot import the matchproof.dask Python package "
        "(ImportError: broken here)")


def test_module_errors_are_status_2(corpus, tmp_path):
    # No traceback and status 1 for a failure: a usage error, and an unexpected exception.
    env = dict(os.environ, PYTHONPATH=os.path.dirname(HERE))
    run = subprocess.run([sys.executable, "-m", "matchproof.dask", "--local", "0",
                          str(corpus / "main.txt")], capture_output=True, env=env)
    assert run.returncode == 2 and run.stderr == b"matchproof: --local needs at least one worker\n"
    # Dask itself missing (here: a distributed package that fails as it loads).
    (tmp_path / "distributed").mkdir()
    (tmp_path / "distributed" / "__init__.py").write_text("raise ImportError('no dask here')\n")
    shadowed = dict(env, PYTHONPATH=os.pathsep.join([str(tmp_path), os.path.dirname(HERE)]))
    run = subprocess.run([sys.executable, "-m", "matchproof.dask", "--local", "1",
                          str(corpus / "main.txt")], capture_output=True, env=shadowed)
    assert run.returncode == 2
    assert run.stderr.startswith(b"matchproof: the Dask scan needs Dask's distributed package")
    code = ("import sys, matchproof.dask.__main__ as m\n"
            "def broken(*_): raise RuntimeError('lost')\n"
            "m.scan_paths = broken\n"
            "sys.exit(m.main(['--local', '1', sys.argv[1]]))\n")
    pytest.importorskip("distributed")
    run = subprocess.run([sys.executable, "-c", code, str(corpus / "main.txt")],
                         capture_output=True, env=env)
    assert run.returncode == 2
    assert b"matchproof: the Dask scan failed: RuntimeError: lost\n" in run.stderr


@pytest.fixture(scope="module")
def scheduler():
    distributed = pytest.importorskip("distributed")
    pytest.importorskip("pandas")
    cluster = distributed.LocalCluster(n_workers=1, threads_per_worker=1, processes=True,
                                       dashboard_address=None, host="127.0.0.1")
    yield cluster.scheduler_address
    cluster.close()


@pytest.mark.parametrize("name", sorted(EFFECTS))
def test_each_option_passed_on_is_honoured_on_the_cluster(name, scheduler, scan_cli, corpus):
    common, option, inputs = EFFECTS[name]
    paths = [str(corpus / p) for p in inputs]
    env = dict(os.environ, PYTHONPATH=os.path.dirname(HERE), MATCHPROOF_PYTHON=sys.executable)

    def scan(*args):
        run = subprocess.run([scan_cli, "scan", *args], capture_output=True, env=env,
                             stdin=subprocess.DEVNULL)
        assert run.returncode in (0, 1), run.stderr
        return run.returncode, run.stdout

    local = scan(*common, *option, *paths)
    # The option changes what one machine reports...
    assert local != scan(*common, *paths)
    # ...and the cluster reports the same.
    assert scan("--dask", scheduler, *common, *option, *paths) == local


def test_the_inline_marker_holds_on_the_cluster(scheduler, scan_cli, tmp_path):
    # Lines that hold the marker report nothing, on one machine as on the cluster: UTF-8 cut
    # into pieces (marked lines around every cut), a long line, and 16-bit text.
    (tmp_path / "big").mkdir()
    rows = []
    for i in range(70000):
        if i % 500 == 0:
            rows.append(f"row {i} card {CARD}" + (" # matchproof:allow" if i % 1000 else ""))
        elif i % 500 == 1:
            rows.append(f"card {CARD}, the line after a marked one")
        else:
            rows.append(f"row {i} lorem ipsum dolor sit amet, consectetur adipiscing elit")
    (tmp_path / "big" / "rows.log").write_text("\n".join(rows) + "\n")
    assert os.path.getsize(tmp_path / "big" / "rows.log") > 2 * (2 << 20)
    filler = "lorem ipsum " * 400
    (tmp_path / "big" / "line.txt").write_text(
        f"{filler} card {CARD} matchproof:allow {filler} card {CARD} {filler}\n")
    text = f"card {CARD} // matchproof:allow\ncard {CARD}\n"
    (tmp_path / "big" / "wide.txt").write_bytes(b"\xff\xfe" + text.encode("utf-16-le"))
    env = dict(os.environ, PYTHONPATH=os.path.dirname(HERE), MATCHPROOF_PYTHON=sys.executable)

    def scan(*args):
        run = subprocess.run([scan_cli, "scan", "--format", "jsonl", *args, str(tmp_path / "big")],
                             capture_output=True, env=env, stdin=subprocess.DEVNULL)
        assert run.returncode == 1, run.stderr
        return run.stdout.decode()

    local = scan()
    # The unmarked rows; in line.txt the card beyond the marker's reach; in wide.txt the second.
    assert local.count('"path"') == 70 + 140 + 1 + 1
    assert scan("--dask", scheduler) == local
