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
    """A file of 4.6 MiB with numbers far before its last one: a column of nine-digit numbers
    that the routing-number check mostly rejects (one every 110 KB in the first MiB), 3.5 MB
    without numbers, then a valid one. The column rule looks back 2 KiB at most, so a scan of
    the file in one block and one cut where `matchproof scan` cuts must judge it alike."""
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
    """Writes, at a given path, a file whose findings would depend on where a scan cuts it if
    the column rule looked back farther than the pieces' overlap."""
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


_PLANTED = ["card 4556 7375 8689 9855", "IBAN DE89 3704 0044 0532 0130 00", "SSN 536-22-8726",
            "client IP 10.1.2.3", "credit card 5425233430109903", "NHS number 943 476 5919"]


def _json_records(size: int, seed: int) -> bytearray:
    """Minified JSON records on one line (no newline), `size` bytes: notes with multi-byte
    characters, and a planted number in every 16th record."""
    import json
    import random

    rng = random.Random(seed)
    out = bytearray(b"[")
    i = 0
    while len(out) < size:
        record = {"id": f"r{i}", "note": "é" * rng.randrange(3) + " lorem ipsum dolor sit"}
        if i % 16 == 0:
            record["memo"] = rng.choice(_PLANTED)
        out += json.dumps(record, ensure_ascii=False, separators=(",", ":")).encode() + b","
        i += 1
    del out[size:]
    return out


def _put(data: bytearray, at: int, text: bytes) -> None:
    data[at : at + len(text)] = text


def _long_line_files(directory: "os.PathLike[str]") -> Dict[str, str]:
    """Files that `matchproof scan` cuts inside lines, with numbers planted near the cuts:

    - one.json: 5 MiB of minified JSON, one line without a newline. Near the 2 MiB mark it
      is cut at the first two bytes that are neither letters nor digits (just after an IBAN
      that straddles the mark, with an SSN right after the cut); around the 4 MiB mark lie
      140 KB of words and card numbers separated by single spaces, so there is no such pair
      within reach and the cut falls at the mark itself, inside a card number.
    - long-lines.log: lines of 250 000 bytes of the same records. The 2 MiB mark has no
      newline within reach: it is cut inside a two-byte character (its bytes are no letters),
      between an SSN and a card number; the 4 MiB mark has a newline within reach.
    - carriage-returns.csv: a CSV export of 2.5 MiB with a byte-order mark, whose rows end
      with a carriage return alone (so it has no newline), with a header of column names.
    """
    import matchproof

    piece = matchproof._scan.PIECE_SIZE
    reach = matchproof._scan.CUT_REACH
    paths = {}

    one = _json_records(5 << 20, 1)
    _put(one, piece - 20, b'","iban":"DE89 3704 0044 0532 0130 00","ssn":"536-22-8726","x":"')
    unit = b"lorem ipsum dolor sit amet consectetur adipiscing elit ref 4556737586899855 "
    inside = unit.index(b"4556") + 5
    half = 70000
    shift = (inside - half) % len(unit)
    run = (unit * (2 * half // len(unit) + 2))[shift : shift + 2 * half]
    _put(one, 2 * piece - half, run)
    assert matchproof._scan.cut_near(one, 2 * piece) == 2 * piece
    paths["one.json"] = one

    lines = bytearray()
    for n in range(19):
        lines += _json_records(250000 - 1, 10 + n) + b"\n"
    del lines[(9 << 19) :]
    cut = piece + 26
    _put(lines, piece - 31, b' "SSN 536-22-8726" ')
    _put(lines, piece - 1, b"abcdefghijklmnopqrstuvwxyz\xc3\xa9 card 4556 7375 8689 9855 ")
    assert matchproof._scan.cut_near(lines, piece) == cut and lines[cut] == 0xA9
    assert lines.find(b"\n", piece - 1, piece + reach) < 0
    assert lines.find(b"\n", 2 * piece - 1, 2 * piece + reach) > 0
    paths["long-lines.log"] = lines

    rows = [b"\xef\xbb\xbfid,name,card,iban\r"]
    at = len(rows[0])
    for i in range(85000):
        # Numbers in every 25th row, and in the rows around the 2 MiB mark.
        planted = i % 25 == 0 or abs(at - piece) < 200
        card, iban = ((b"4556 7375 8689 9855", b"DE89 3704 0044 0532 0130 00") if planted
                      else (b"n/a", b"n/a"))
        rows.append(b'%d,"\xc3\xa9 user %d",%s,%s\r' % (i, i, card, iban))
        at += len(rows[-1])
    csv = b"".join(rows)
    assert piece < len(csv) < 2 * piece and b"\n" not in csv
    paths["carriage-returns.csv"] = bytearray(csv)

    os.makedirs(directory, exist_ok=True)
    out = {}
    for name, data in paths.items():
        out[name] = os.path.join(directory, name)
        with open(out[name], "wb") as stream:
            stream.write(data)
    return out


@pytest.fixture(scope="session")
def long_line_files(tmp_path_factory: pytest.TempPathFactory) -> Dict[str, str]:
    """Files with lines far longer than the reach of `matchproof scan`'s cuts (see
    _long_line_files), alone in a directory: their paths by name."""
    return _long_line_files(tmp_path_factory.mktemp("long-lines"))
