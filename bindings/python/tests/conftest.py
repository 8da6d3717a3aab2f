# SPDX-License-Identifier: Apache-2.0
"""The binding's tests run against the libraries and the CLI of a build of this checkout.

The build's test runner names them (MATCHPROOF_LIBRARY, MATCHPROOF_SCAN_LIBRARY,
MATCHPROOF_CLI); run by hand (`python3 -m pytest` from the project root) the tests pick the
first build directory under build/ that holds all three and is not built with a sanitizer
(a sanitized library cannot be loaded into Python), preferring dev, then release, package
and bench.
"""

import glob
import os
import subprocess
import sys
from typing import Dict, List, Optional

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
BINDING = os.path.dirname(HERE)
SOURCE_DIR = os.path.dirname(os.path.dirname(BINDING))

# The module under test is the one in the source tree, next to this directory.
sys.path.insert(0, BINDING)

_PREFERRED = ["dev", "release", "package", "bench"]
_SANITIZERS = (b"libasan.so", b"libtsan.so", b"libubsan.so")


def _first(directory: str, name: str) -> Optional[str]:
    """The fully versioned file of a library in a build directory or its subdirectory named
    after the library's folder (scan/ for the scanner)."""
    for where in (directory, os.path.join(directory, "scan")):
        found = sorted(p for p in glob.glob(os.path.join(where, name + ".so.*.*.*"))
                       if os.path.isfile(p) and not os.path.islink(p))
        if found:
            return found[0]
    return None


def _sanitized(path: str) -> bool:
    with open(path, "rb") as library:
        data = library.read()
    return any(name in data for name in _SANITIZERS)


def find_build() -> Dict[str, str]:
    """The libraries and the CLI of one build directory, or {} when there is none."""
    directories = glob.glob(os.path.join(SOURCE_DIR, "build", "*", ""))
    rank = {name: i for i, name in enumerate(_PREFERRED)}
    directories.sort(key=lambda d: (rank.get(os.path.basename(d.rstrip(os.sep)), len(rank)), d))
    for directory in directories:
        found = {
            "MATCHPROOF_LIBRARY": _first(directory, "libmatchproof"),
            "MATCHPROOF_SCAN_LIBRARY": _first(directory, "libmatchproof_scan"),
            "MATCHPROOF_CLI": os.path.join(directory, "matchproof"),
        }
        paths = [p for p in found.values() if p]
        if len(paths) == 3 and all(os.path.isfile(p) for p in paths):
            if not any(_sanitized(p) for p in paths[:2]):
                return {k: str(v) for k, v in found.items()}
    return {}


def _configure() -> List[str]:
    """Names the build's files in the environment (inherited by the subprocesses and the Dask
    workers of the tests) unless the test runner did; returns what is still missing."""
    wanted = ["MATCHPROOF_LIBRARY", "MATCHPROOF_SCAN_LIBRARY", "MATCHPROOF_CLI"]
    if all(os.environ.get(name) for name in wanted):
        return []
    build = find_build()
    for name in wanted:
        if not os.environ.get(name) and name in build:
            os.environ[name] = build[name]
    return [name for name in wanted if not os.environ.get(name)]


_MISSING = _configure()


def pytest_collection_modifyitems(config: pytest.Config, items: List[pytest.Item]) -> None:
    if _MISSING:
        raise pytest.UsageError(
            "no build of matchproof found under build/ with libmatchproof, libmatchproof_scan "
            "and the matchproof tool (build one: cmake --preset dev && cmake --build --preset "
            f"dev), and {', '.join(_MISSING)} not set"
        )


@pytest.fixture(scope="session")
def scan_cli() -> str:
    """The CLI, for the tests that compare with `matchproof scan`; they are skipped, saying
    so, by a build whose CLI has no scan command."""
    cli = os.environ["MATCHPROOF_CLI"]
    if subprocess.run([cli, "scan", "--help"], capture_output=True).returncode != 0:
        pytest.skip(f"{cli} has no scan command")
    return cli


def _column_file(path: "os.PathLike[str]") -> "os.PathLike[str]":
    """A file of 4.6 MiB whose last number is judged by numbers far before it: a column of
    nine-digit numbers that the routing-number check mostly rejects (one every 110 KB in the
    first MiB), 3.5 MB without numbers, then a valid one. A scan of the file in one block
    marks it down; a scan cut where `matchproof scan` cuts does not see the column."""
    import random

    import matchproof

    rng = random.Random(3)
    filler = ("lorem ipsum dolor sit amet " * 4 + "\n") * 1000
    parts = []
    while len(parts) < 8:
        number = "".join(rng.choice("0123456789") for _ in range(9))
        if not matchproof.is_valid("rtn", number):
            parts.append(filler + f"id {number}\n")
    with open(path, "w", encoding="utf-8") as out:
        out.write("".join(parts) + filler * 32 + "id 021000021\ncard 4556 7375 8689 9855\n")
    return path


@pytest.fixture(scope="session")
def column_file() -> object:
    """Writes, at a given path, a file whose findings depend on where a scan cuts it."""
    return _column_file


def _table_file(path: "os.PathLike[str]") -> "os.PathLike[str]":
    """A CSV export of 2.5 MiB whose header names its columns: bare BSN and NHS numbers are
    `medium` only by their column's name, in every piece of the file."""
    import random

    rng = random.Random(11)
    rows = ['id,name,bsn,"NHS number",phone']
    for row in range(56000):
        bsn = "".join(rng.choice("0123456789") for _ in range(9))
        nhs = "".join(rng.choice("0123456789") for _ in range(10))
        rows.append(f'{row},"user {row}",{bsn},{nhs},2025550{100 + row % 900}')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(rows) + "\n")
    return path


@pytest.fixture(scope="session")
def table_file() -> object:
    """Writes, at a given path, a large CSV file with a header of column names."""
    return _table_file
