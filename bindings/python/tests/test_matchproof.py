# SPDX-License-Identifier: Apache-2.0
"""Tests of the validators of the ctypes binding against the built libraries and the built
command line (conftest.py finds them)."""

import ctypes.util
import os
import re
import shutil
import subprocess
import sys

import pytest

import matchproof

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = os.path.join(os.path.dirname(HERE), "matchproof")
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
CLI = os.environ["MATCHPROOF_CLI"]
LIBRARY = os.environ["MATCHPROOF_LIBRARY"]
SCAN_LIBRARY = os.environ["MATCHPROOF_SCAN_LIBRARY"]
VARIABLES = ("MATCHPROOF_LIBRARY", "MATCHPROOF_SCAN_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")


def cli(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True, encoding="utf-8")


def cli_list():
    # The catalogue's validators: the table up to the blank line before those beyond it.
    lines = cli("list").stdout.split("\n\n")[0].splitlines()
    assert lines[0].split() == ["ALIAS", "GUID", "NAME"]
    return [tuple(line.split(None, 2)) for line in lines[1:]]


def test_validators_are_the_command_lines_list():
    # Same order, same aliases, GUIDs and names.
    assert [tuple(v) for v in matchproof.validators()] == cli_list()


def test_validators_are_the_core_librarys_catalogue():
    # The scan library's registration table and the core library's catalogue agree.
    catalogue = re.findall(r'<algorithm guid="([^"]*)" name="(.*?)"\\>', matchproof.read_catalogue())
    assert len(catalogue) == 34
    assert [(v.guid, v.name) for v in matchproof.validators()] == catalogue


def test_version_is_the_projects():
    version = project_version()
    assert matchproof.__version__ == version
    assert matchproof.scan_library_version() == version


@pytest.mark.parametrize(
    "validator, text, expected",
    [
        ("luhn10", "4111 1111 1111 1111", 0),
        ("LUHN10", "4111 1111 1111 1112", -1),
        ("{d6e56390-59d0-4d06-8a27-9a729cb9a2ab}", "79927398713", 0),
        ("d6e56390-59d0-4d06-8a27-9a729cb9a2ab", "79927398713", 0),  # without braces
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
    result = matchproof.validate(validator, text)
    assert result == expected and isinstance(result, matchproof.Result)
    assert matchproof.is_valid(validator, text) is (expected == 0)


def test_result_codes():
    assert matchproof.validate("mclabe", "032180000118359710") is matchproof.Result.CLABE_CHECK_DIGIT
    assert matchproof.validate("mclabe", "032180000118359719") is matchproof.Result.VALID
    assert [int(r) for r in matchproof.Result] == [0, -1, -10]


def test_verdicts_agree_with_the_command_line():
    # The command line converts UTF-8 to UTF-16 on its own, so it is an independent oracle.
    texts = ["4111 1111 1111 1111", "A\U0001F600\u067c", "\U0001F600\U0001F600x",
             "6221 2600 0000 0000 \u20ac", "\u20ac\u20ac", "0"]
    for entry in matchproof.validators():
        run = cli("check", "--", entry.alias, *texts)
        expected = [int(line.rsplit("\t", 1)[1]) for line in run.stdout.splitlines()]
        assert [matchproof.validate(entry.guid, t) for t in texts] == expected, entry.alias


@pytest.mark.parametrize(
    "key, closest",
    [
        ("luhn", "luhn10"),
        ("ibna", "iban"),
        ("china unionpay", "cupc"),
        ("{D6E56390-59D0-4D06-8A27-9A729CB9A2AB", None),
    ],
)
def test_unknown_validator_names_the_closest(key, closest):
    with pytest.raises(matchproof.UnknownValidatorError) as caught:
        matchproof.validate(key, "4111 1111 1111 1111")
    error = caught.value
    assert isinstance(error, ValueError) and error.key == key and len(error.closest) == 3
    # The command line's best suggestion first (it also weighs search words, which the scan
    # library does not list, so the rest may differ).
    run = cli("check", key, "0")
    assert run.returncode == 2
    assert f"closest: {error.closest[0]} " in run.stderr
    if closest is not None:
        assert error.closest[0] == closest
        assert closest in str(error)


@pytest.mark.parametrize(
    "validator, text, error",
    [
        ("luhn", "4111 1111 1111 1111", matchproof.UnknownValidatorError),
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
    env = {k: v for k, v in os.environ.items() if k not in VARIABLES}
    env.update(environment)
    env["PYTHONPATH"] = str(directory)
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env=env, cwd=directory)


# Each library is looked up the same way; the probe loads the one under test.
KINDS = {
    "core": ("MATCHPROOF_LIBRARY", "libmatchproof", LIBRARY,
             "print(matchproof.library_path()); "
             "print(int(matchproof.validate('{D6E56390-59D0-4D06-8A27-9A729CB9A2AB}', '79927398713')))"),
    "scan": ("MATCHPROOF_SCAN_LIBRARY", "libmatchproof_scan", SCAN_LIBRARY,
             "print(matchproof.scan_library_path()); print(len(matchproof.validators()) - 34)"),
}


def project_version():
    lists = open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8").read()
    return re.search(r"project\(matchproof VERSION ([0-9.]+)", lists).group(1)


def package_alone(tmp_path):
    """A copy of the package as an installation has it: with its version written in."""
    shutil.copytree(PACKAGE, tmp_path / "matchproof",
                    ignore=shutil.ignore_patterns("__pycache__", "_version.py*"))
    (tmp_path / "matchproof" / "_version.py").write_text(
        f'__version__ = "{project_version()}"\n')
    return tmp_path


def others(variable):
    """The variables that name the other libraries, so that only the one under test is looked
    for."""
    return {v[0]: v[2] for v in KINDS.values() if v[0] != variable}


def probe(kind):
    return "import matchproof; " + KINDS[kind][3]


@pytest.mark.parametrize("kind", KINDS)
def test_finds_the_library_next_to_the_module(tmp_path, kind):
    variable, stem, built, _ = KINDS[kind]
    package_alone(tmp_path)
    beside = tmp_path / "matchproof" / f"{stem}.so.0"
    shutil.copy(built, beside)
    other = others(variable)
    run = run_python(probe(kind), tmp_path, **other)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == [str(beside), "0"]


@pytest.mark.parametrize("kind", KINDS)
def test_finds_the_library_on_the_system_path(tmp_path, kind):
    variable, stem, built, _ = KINDS[kind]
    libraries = tmp_path / "lib"
    libraries.mkdir()
    shutil.copy(built, libraries / f"{stem}.so.0")
    other = others(variable)
    run = run_python(probe(kind), package_alone(tmp_path), LD_LIBRARY_PATH=str(libraries),
                     **other)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines()[1] == "0"


@pytest.mark.parametrize("kind", KINDS)
def test_the_environment_variable_comes_first_and_is_final(tmp_path, kind):
    variable, stem, built, _ = KINDS[kind]
    package_alone(tmp_path)
    shutil.copy(built, tmp_path / "matchproof" / f"{stem}.so")
    missing = str(tmp_path / "nowhere" / f"{stem}.so")
    other = others(variable)
    run = run_python(probe(kind), tmp_path, **{variable: missing}, **other)
    assert run.returncode != 0
    assert "LibraryNotFoundError" in run.stderr
    assert variable in run.stderr and missing in run.stderr


@pytest.mark.parametrize("kind", KINDS)
def test_no_library_anywhere_is_a_clear_error(tmp_path, kind):
    variable, stem, _, _ = KINDS[kind]
    if ctypes.util.find_library(stem[3:]):
        pytest.skip(f"a {stem} library is installed on this system")
    other = others(variable)
    run = run_python(probe(kind), package_alone(tmp_path), **other)
    assert run.returncode != 0
    assert "LibraryNotFoundError" in run.stderr
    assert f"was not found: set {variable}" in run.stderr


def readme_block(name):
    readme = open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8").read()
    match = re.search(rf"<!-- {name} -->\n```\w*\n(.*?)```\n<!-- /{name} -->", readme, re.S)
    assert match, f"README.md has no block between <!-- {name} --> markers"
    return match.group(1)


def test_readme_example(tmp_path):
    run = run_python(readme_block("python-example"), package_alone(tmp_path),
                     MATCHPROOF_LIBRARY=LIBRARY, MATCHPROOF_SCAN_LIBRARY=SCAN_LIBRARY)
    assert run.returncode == 0, run.stderr
    assert run.stdout == readme_block("python-output")
