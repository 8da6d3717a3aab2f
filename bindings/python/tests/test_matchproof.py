# SPDX-License-Identifier: Apache-2.0
"""Tests of the ctypes binding against the built library and the built command line.

MATCHPROOF_LIBRARY names the shared library and MATCHPROOF_CLI the command-line tool; the
build's test runner sets both.
"""

import ctypes.util
import os
import re
import shutil
import subprocess
import sys

import pytest

import matchproof

HERE = os.path.dirname(os.path.abspath(__file__))
MODULE = os.path.join(os.path.dirname(HERE), "matchproof.py")
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
CLI = os.environ["MATCHPROOF_CLI"]
LIBRARY = os.environ["MATCHPROOF_LIBRARY"]


def cli(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True, encoding="utf-8")


def cli_list():
    lines = cli("list").stdout.splitlines()
    assert lines[0].split() == ["ALIAS", "GUID", "NAME"]
    return [tuple(line.split(None, 2)) for line in lines[1:]]


def test_validators_are_the_command_lines_list():
    # Same order, same GUIDs and names, and the alias table agrees on every registered GUID.
    assert [tuple(v) for v in matchproof.validators()] == cli_list()


def test_alias_table_names_every_known_validator_by_its_class():
    # The list of all validators the library is to hold, registered on this build or not.
    known = re.findall(r'\{"V(\w+)", u"(\{[^"]+\})"', open(
        os.path.join(SOURCE_DIR, "tests", "known_validators.h"), encoding="utf-8").read())
    assert known
    expected = {guid.upper(): name.lower() for name, guid in known}
    assert matchproof._ALIASES == expected


@pytest.mark.parametrize(
    "validator, text, expected",
    [
        ("luhn10", "4111 1111 1111 1111", 0),
        ("LUHN10", "4111 1111 1111 1112", -1),
        ("{d6e56390-59d0-4d06-8a27-9a729cb9a2ab}", "79927398713", 0),
        ("{D6E56390-59D0-4D06-8A27-9A729CB9A2AB}", "79927398710", -1),
        ("magnetic STRIPE data", "AB\u0003", 0),
        ("china unionpay card", "6221260000000000", 0),
        # Digits around a character beyond U+FFFF: its two surrogates are dropped.
        ("luhn10", "4111\U0001F6001111 1111 1111", 0),
        # 0x41 ^ 0xD83D ^ 0xDE00 = 0x067C: valid only when U+1F600 arrives as its pair.
        ("lrc", "A\U0001F600\u067c", 0),
        ("lrc", "A\U0001F600\u067d", -1),
        # A lone surrogate is one code unit: 0x41 ^ 0xD800 = 0xD841.
        ("lrc", "A\ud800\ud841", 0),
        ("lrc", "", -1),
    ],
)
def test_validate(validator, text, expected):
    assert matchproof.validate(validator, text) == expected
    assert matchproof.is_valid(validator, text) is (expected == 0)


def test_verdicts_agree_with_the_command_line():
    # The command line converts UTF-8 to UTF-16 on its own, so it is an independent oracle.
    texts = ["4111 1111 1111 1111", "A\U0001F600\u067c", "\U0001F600\U0001F600x",
             "6221 2600 0000 0000 \u20ac", "\u20ac\u20ac", "0"]
    for entry in matchproof.validators():
        run = cli("check", "--", entry.alias, *texts)
        expected = [int(line.rsplit("\t", 1)[1]) for line in run.stdout.splitlines()]
        assert [matchproof.validate(entry.guid, t) for t in texts] == expected, entry.alias


@pytest.mark.parametrize(
    "validator, text, error",
    [
        ("luhn", "4111 1111 1111 1111", ValueError),
        ("{D6E56390-59D0-4D06-8A27-9A729CB9A2AB", "4111 1111 1111 1111", ValueError),
        ("luhn10", "4111 1111 1111 1111\0" "junk", ValueError),
        ("luhn10\0", "4111 1111 1111 1111", ValueError),
        ("luhn10", b"4111 1111 1111 1111", TypeError),
        (None, "4111 1111 1111 1111", TypeError),
    ],
)
def test_rejects(validator, text, error):
    with pytest.raises(error):
        matchproof.validate(validator, text)


def run_python(code, directory, **environment):
    env = {k: v for k, v in os.environ.items()
           if k not in ("MATCHPROOF_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}
    env.update(environment)
    env["PYTHONPATH"] = str(directory)
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env=env, cwd=directory)


PROBE = "import matchproof; print(matchproof.library_path()); " \
        "print(matchproof.validate('luhn10', '4111 1111 1111 1111'))"


def module_alone(tmp_path):
    shutil.copy(MODULE, tmp_path)
    return tmp_path


def test_finds_the_library_next_to_the_module(tmp_path):
    module_alone(tmp_path)
    shutil.copy(LIBRARY, tmp_path / "libmatchproof.so.0")
    run = run_python(PROBE, tmp_path)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == [str(tmp_path / "libmatchproof.so.0"), "0"]


def test_finds_the_library_on_the_system_path(tmp_path):
    libraries = tmp_path / "lib"
    libraries.mkdir()
    shutil.copy(LIBRARY, libraries / "libmatchproof.so")
    run = run_python(PROBE, module_alone(tmp_path), LD_LIBRARY_PATH=str(libraries))
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines()[1] == "0"


def test_the_environment_variable_comes_first_and_is_final(tmp_path):
    module_alone(tmp_path)
    shutil.copy(LIBRARY, tmp_path / "libmatchproof.so")
    missing = str(tmp_path / "nowhere" / "libmatchproof.so")
    run = run_python(PROBE, tmp_path, MATCHPROOF_LIBRARY=missing)
    assert run.returncode != 0
    assert "LibraryNotFoundError" in run.stderr
    assert "MATCHPROOF_LIBRARY" in run.stderr and missing in run.stderr


def test_no_library_anywhere_is_a_clear_error(tmp_path):
    if ctypes.util.find_library("matchproof"):
        pytest.skip("a matchproof library is installed on this system")
    run = run_python(PROBE, module_alone(tmp_path))
    assert run.returncode != 0
    assert "LibraryNotFoundError" in run.stderr
    assert "was not found: set MATCHPROOF_LIBRARY" in run.stderr


def readme_block(name):
    readme = open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8").read()
    match = re.search(rf"<!-- {name} -->\n```\w*\n(.*?)```\n<!-- /{name} -->", readme, re.S)
    assert match, f"README.md has no block between <!-- {name} --> markers"
    return match.group(1)


def test_readme_example(tmp_path):
    shutil.copy(MODULE, tmp_path)
    run = run_python(readme_block("python-example"), tmp_path, MATCHPROOF_LIBRARY=LIBRARY)
    assert run.returncode == 0, run.stderr
    assert run.stdout == readme_block("python-output")
