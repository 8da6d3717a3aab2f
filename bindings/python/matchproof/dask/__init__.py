# SPDX-License-Identifier: Apache-2.0
"""Scanning many files across a Dask cluster, with the native scanner on every worker.

    from distributed import Client
    import matchproof.dask
    result = matchproof.dask.scan_paths(Client("tcp://scheduler:8786"), ["/data/**/*.csv"])
    result.findings   # pandas DataFrame, one row per finding, in path and offset order
    result.errors     # files that could not be read: path, error

The client lists the files (a directory recursively, in name order; globs with ** reach into
subdirectories; symbolic links are not followed unless asked) and packs them into tasks of
about `partition_size` bytes: many small files share a task, and a file above 2 MiB is cut
into pieces as `matchproof scan` cuts it: at the first newline after every 2 MiB, or, in a
line with no newline within 64 KiB of the mark (minified JSON, a one-line dump, a CSV with
carriage returns alone), between two bytes that are neither letters nor digits, else at the
mark. Each piece is scanned with 4 KiB of the text around it, and the tasks of a large file
take several of its pieces; a worker reads its piece and those few bytes, never the whole
file (16-bit text is the exception: it is scanned whole by one worker, as the command does).
The rows are those of `matchproof scan --format jsonl` on the same files, in the same order,
with lines and columns counted across the pieces, whatever the number of workers and the
partition size.

Every worker needs this package and libmatchproof_scan (found as `import matchproof` finds
it). A task that raises is retried `retries` times; the tasks of a worker that dies are run
again elsewhere by the scheduler. A file that cannot be read is a row of `errors`, never
dropped in silence; a binary file (a NUL byte in its first 8 KiB) is a row of `skipped`
unless `binary` is true.
"""

import array
import glob
import io
import json
import math
import os
import stat
import sys
import threading
from typing import (
    TYPE_CHECKING,
    Any,
    BinaryIO,
    Dict,
    Iterable,
    Iterator,
    List,
    NamedTuple,
    Optional,
    Sequence,
    Tuple,
    Union,
)

from .. import _core, _scan

if TYPE_CHECKING:  # pragma: no cover
    import dask.bag
    import distributed
    import pandas

__all__ = [
    "BagResult",
    "COLUMNS",
    "ERROR_COLUMNS",
    "ScanResult",
    "expand_paths",
    "scan_paths",
    "scan_paths_bag",
    "cli_score",
    "records",
    "to_jsonl",
]

# The columns of a finding, in the order of the keys of `matchproof scan --format jsonl`.
COLUMNS = [
    "path",
    "line",
    "column",
    "offset",
    "length",
    "validator",
    "name",
    "guid",
    "confidence",
    "score",
    "context",
    "example",
    "value",
]
ERROR_COLUMNS = ["path", "error"]

DEFAULT_PARTITION_SIZE = 64 << 20
# A file is cut as `matchproof scan` cuts files, into pieces of about PIECE_SIZE bytes (see
# _scan.cut_near: at a line start, or inside a line with no newline within CUT_REACH), each
# scanned with OVERLAP bytes of the text on either side: the scanner judges a number by at
# most the 2 KiB of text before it, so these findings equal one scan of the file.
PIECE_SIZE = _scan.PIECE_SIZE
OVERLAP = _scan.OVERLAP
CUT_REACH = _scan.CUT_REACH

Record = Dict[str, Any]


class _Options(NamedTuple):
    validators: str
    min_confidence: str
    all_matches: bool
    show_values: bool
    binary: bool


class _Piece(NamedTuple):
    """Part `part` of `parts` of a file: the bytes from the cut near part times PIECE_SIZE to
    the cut near part + 1 times PIECE_SIZE (see _scan.cut_near)."""

    path: str  # as reported: the path as given, joined with the names below it
    source: str  # absolute, as the workers open it (their working directory is not ours)
    part: int
    parts: int


class _PieceResult(NamedTuple):
    path: str
    part: int
    newlines: int  # line ends in the piece, to number the lines of the pieces after it
    tail: int  # characters after its last line end (all if none), for the next's columns
    # "line" counts from the piece's first line, 1-based; on that line, "column" counts from
    # the piece's start (which may be inside a line)
    findings: List[Record]
    error: Optional[str]
    skipped: Optional[str]


class ScanResult(NamedTuple):
    findings: "pandas.DataFrame"  # COLUMNS
    errors: "pandas.DataFrame"  # ERROR_COLUMNS: files that could not be read
    skipped: "pandas.DataFrame"  # path, reason: binary files


class BagResult(NamedTuple):
    findings: "dask.bag.Bag"  # one dict per finding, keys COLUMNS
    errors: "dask.bag.Bag"  # one dict per unreadable file: path, error
    skipped: "dask.bag.Bag"  # one dict per skipped file: path, reason


# ----------------------------------------------------------------------------- the client


def _has_magic(text: str) -> bool:
    return any(c in text for c in "*?[")


def _walk(directory: str, follow_symlinks: bool, out: List[str], errors: List[Record]) -> None:
    try:
        names = sorted(os.listdir(directory))
    except OSError as error:
        errors.append({"path": directory, "error": error.strerror or str(error)})
        return
    for name in names:
        path = os.path.join(directory, name)
        try:
            info = os.stat(path) if follow_symlinks else os.lstat(path)
        except OSError as error:
            errors.append({"path": path, "error": error.strerror or str(error)})
            continue
        if stat.S_ISDIR(info.st_mode):
            _walk(path, follow_symlinks, out, errors)
        elif stat.S_ISREG(info.st_mode):
            out.append(path)


def expand_paths(
    paths_or_globs: Union[str, Iterable[str]], follow_symlinks: bool = False
) -> Tuple[List[str], List[Record]]:
    """The files that the arguments name, in order, and the arguments that name nothing
    readable (as error rows). A directory gives its files recursively, in name order; a
    pattern with *, ? or [ (and ** for any depth) its matches in name order."""
    arguments = [paths_or_globs] if isinstance(paths_or_globs, str) else list(paths_or_globs)
    files: List[str] = []
    errors: List[Record] = []
    for argument in arguments:
        if not isinstance(argument, str):
            raise TypeError(f"paths must be str, not {type(argument).__name__}")
        if _has_magic(argument) and not os.path.lexists(argument):
            matches = sorted(glob.glob(argument, recursive=True))
            if not matches:
                errors.append({"path": argument, "error": "no file matches the pattern"})
            for match in matches:
                if os.path.isdir(match):
                    _walk(match, follow_symlinks, files, errors)
                elif os.path.isfile(match):
                    files.append(match)
            continue
        try:
            info = os.stat(argument)
        except OSError as error:
            errors.append({"path": argument, "error": error.strerror or str(error)})
            continue
        if stat.S_ISDIR(info.st_mode):
            _walk(argument, follow_symlinks, files, errors)
        else:
            files.append(argument)
    return files, errors


def _plan(files: Sequence[str], partition_size: int) -> Tuple[List[List[_Piece]], List[Record]]:
    """Groups of pieces in file order, each group one task of about partition_size bytes."""
    groups: List[List[_Piece]] = []
    errors: List[Record] = []
    current: List[_Piece] = []
    current_size = 0
    for path in files:
        try:
            size = os.stat(path).st_size
        except OSError as error:
            errors.append({"path": path, "error": error.strerror or str(error)})
            continue
        parts = max(1, -(-size // PIECE_SIZE))
        for part in range(parts):
            piece_size = max(1, min(PIECE_SIZE, size - part * PIECE_SIZE))
            if current and current_size + piece_size > partition_size:
                groups.append(current)
                current, current_size = [], 0
            current.append(_Piece(path, os.path.abspath(path), part, parts))
            current_size += piece_size
    if current:
        groups.append(current)
    return groups, errors


# ---------------------------------------------------------------------------- the workers


def _cut_in_file(stream: BinaryIO, position: int, size: int) -> int:
    """Where the piece of the file whose nominal end is `position` ends (see
    _scan.cut_near), read from the file: at most CUT_REACH + 1 bytes around `position`."""
    if position >= size:
        return size
    if position <= 0:
        return 0
    stream.seek(position - 1)
    return position - 1 + _scan.cut_near(stream.read(CUT_REACH + 1), 1)


def _scan_piece(piece: _Piece, options: _Options) -> _PieceResult:
    path, part = piece.path, piece.part

    def failed(error: OSError) -> _PieceResult:
        return _PieceResult(path, part, 0, 0, [], error.strerror or str(error), None)

    scanner = _scan.scanner(options.validators or None, options.min_confidence,
                            options.all_matches)
    try:
        with open(piece.source, "rb") as stream:
            size = os.fstat(stream.fileno()).st_size
            probe = stream.read(_scan.SNIFF_BYTES)
            header = _scan.first_line(probe)
            utf8, utf16, bom = _scan.readings(probe, options.binary)
            if not utf8 and utf16 is None:
                return _PieceResult(path, part, 0, 0, [], None,
                                    "binary" if part == 0 else None)
            if utf16 is not None:
                # Text with a UTF-16 reading is scanned whole, by the first piece.
                if part != 0:
                    return _PieceResult(path, part, 0, 0, [], None, None)
                stream.seek(0)
                data = stream.read()
                found = scanner.scan_file_bytes(data, options.show_values, options.binary)
                found = _unmarked_utf16(data, utf16, found)
                return _PieceResult(path, part, 0, 0, [_record(path, f) for f in found],
                                    None, None)
            # Both ends cut as the neighbouring pieces cut them, each from the bytes near it.
            start = _cut_in_file(stream, part * PIECE_SIZE, size)
            end = (
                size
                if part + 1 == piece.parts
                else max(start, _cut_in_file(stream, (part + 1) * PIECE_SIZE, size))
            )
            if start >= end and part + 1 < piece.parts:
                return _PieceResult(path, part, 0, 0, [], None, None)
            window_start = max(0, start - OVERLAP)
            stream.seek(window_start)
            last = part + 1 == piece.parts
            # The last piece reads to the end, also if the file grew since it was listed.
            window, got = _read(stream, None if last else end + OVERLAP - window_start,
                                size - window_start)
            if last:
                end = window_start + got
    except OSError as error:
        return failed(error)
    # The findings that start in the piece; `skip` is where the piece starts in the window.
    skip = start - window_start
    # A window after the start is part of the file: the file's first line may be a header.
    native = (scanner._scan_raw_utf8(window, got) if window_start == 0
              else scanner._scan_raw_utf8_part(header, window, got))
    raw = [f for f in native if skip <= f[0] < end - window_start
           and not _marked_line(window, f[0], f[0] + f[1], got)]
    bom = bom if start == 0 else 0
    lines = _scan._ByteLines(window, skip + bom)
    findings = _scan._utf8_findings(window, raw, options.show_values, bom, lines, skip)
    records = [_record(path, f, start) for f in findings]
    # The line count, and the characters after the piece's last newline (all of them if it
    # has none), which carry the columns of the next piece's first line.
    line, column = lines.at(end - window_start)
    return _PieceResult(path, part, line - 1, column - 1, records, None, None)


# A line of the input that holds this marker (usually in a comment) reports nothing, as with
# `matchproof scan`; the line is sought within MARKER_REACH characters (bytes, or code units
# of 16-bit text) on either side of the finding, well inside a piece's overlap, so that the
# answer does not depend on where a long line is cut.
ALLOW_MARKER = "matchproof:allow"
MARKER_REACH = 2048


def _marked_line(text: Union[str, bytes, bytearray], start: int, end: int, size: int) -> bool:
    """Whether the marker lies on the line of text[start:end], within MARKER_REACH of it;
    text[:size] is the text."""
    marker: Union[str, bytes] = ALLOW_MARKER if isinstance(text, str) else ALLOW_MARKER.encode()
    newline: Union[str, bytes] = "\n" if isinstance(text, str) else b"\n"
    highest = min(size, end + MARKER_REACH)
    at = text.find(marker, max(0, start - MARKER_REACH), highest)  # type: ignore[arg-type]
    while at >= 0:
        to = at + len(marker)
        if not (at < start and text.find(newline, at, start) >= 0) and not (  # type: ignore[arg-type]
                to > end and text.find(newline, end, to) >= 0):  # type: ignore[arg-type]
            return True
        at = text.find(marker, at + 1, highest)  # type: ignore[arg-type]
    return False


def _unmarked_utf16(data: bytes, encoding: str, found: List[_scan.Finding]) -> List[_scan.Finding]:
    """The findings of a 16-bit file (offsets in bytes, after a 2-byte byte-order mark) whose
    lines hold no marker, judged in code units."""
    if not found:
        return found
    units = array.array("H", data[2 : 2 + (len(data) - 2) // 2 * 2])
    if (encoding == "utf-16-le") != (sys.byteorder == "little"):
        units.byteswap()
    text = "".join(map(chr, units))  # one character per code unit
    return [f for f in found
            if not _marked_line(text, (f.offset - 2) // 2, (f.offset - 2 + f.length) // 2,
                                len(text))]


_buffers = threading.local()


def _read(stream: io.BufferedReader, want: Optional[int], expected: int) -> Tuple[bytearray, int]:
    """Reads `want` bytes (all to the end when None; `expected` is the size to expect) into a
    buffer that the thread reuses from task to task (a fresh buffer of many megabytes costs
    page faults on every task in a Dask worker, which returns freed memory at once). Returns
    the buffer and the number of bytes read into its start."""
    size = (expected + 1) if want is None else want
    buffer: Optional[bytearray] = getattr(_buffers, "data", None)
    if buffer is None or len(buffer) < size:
        buffer = bytearray(max(size, 1))
        _buffers.data = buffer
    got = 0
    view = memoryview(buffer)
    try:
        while got < size:
            n = stream.readinto(view[got:size])
            if not n:
                break
            got += n
    finally:
        view.release()
    if want is None and got == size:
        # The file grew: the rest as well, in a buffer of its own.
        rest = stream.read()
        whole = bytearray(buffer[:got]) + rest
        return whole, len(whole)
    return buffer, got


def _record(path: str, finding: _scan.Finding, base: int = 0) -> Record:
    validator = _core.lookup(finding.validator)
    return {
        "path": path,
        "line": finding.line,
        "column": finding.column,
        "offset": finding.offset + base,
        "length": finding.length,
        "validator": finding.validator,
        "name": validator.name,
        "guid": validator.guid,
        "confidence": finding.confidence,
        "score": cli_score(finding.score),
        "context": finding.context,
        "example": finding.example,
        "value": finding.value,
    }


def _scan_group(pieces: List[_Piece], options: _Options) -> List[_PieceResult]:
    return [_scan_piece(piece, options) for piece in pieces]


def _newlines_of(results: List[_PieceResult], path: str) -> Dict[int, Tuple[int, int]]:
    return {r.part: (r.newlines, r.tail) for r in results if r.path == path}


def _line_bases(*counts: Dict[int, Tuple[int, int]]) -> Dict[int, Tuple[int, int]]:
    """The lines before each piece of a file and the characters of the line before its
    start, from every piece's newline count and tail."""
    merged: Dict[int, Tuple[int, int]] = {}
    for c in counts:
        merged.update(c)
    bases: Dict[int, Tuple[int, int]] = {}
    lines = columns = 0
    for part in sorted(merged):
        bases[part] = (lines, columns)
        newlines, tail = merged[part]
        lines += newlines
        columns = tail if newlines else columns + tail
    return bases


def _findings_of(results: List[_PieceResult],
                 bases: Dict[str, Dict[int, Tuple[int, int]]]) -> List[Record]:
    out = []
    for r in results:
        lines, columns = bases.get(r.path, {}).get(r.part, (0, 0))
        for record in r.findings:
            shift = columns if record["line"] == 1 else 0
            if lines or shift:
                record = dict(record, line=record["line"] + lines,
                              column=record["column"] + shift)
            out.append(record)
    return out


def _errors_of(results: List[_PieceResult]) -> List[Record]:
    seen = set()
    out = []
    for r in results:
        if r.error is not None and r.path not in seen:
            seen.add(r.path)
            out.append({"path": r.path, "error": r.error})
    return out


def _skipped_of(results: List[_PieceResult]) -> List[Record]:
    return [{"path": r.path, "reason": r.skipped} for r in results if r.skipped is not None]


def _first_errors(planned: List[Record], *groups: List[Record]) -> List[Record]:
    """The listing's errors, then the workers', one row per path."""
    seen = set()
    out = []
    for rows in (planned, *groups):
        for row in rows:
            if row["path"] not in seen:
                seen.add(row["path"])
                out.append(row)
    return out


def _nothing() -> List[Record]:
    return []


# ------------------------------------------------------------------------------- the API


def _prepare(
    paths_or_globs: Union[str, Iterable[str]],
    partition_size: int,
    validators: Union[None, str, Iterable[str]],
    min_confidence: str,
    show_values: bool,
    all_matches: bool,
    binary: bool,
    follow_symlinks: bool,
) -> Tuple[_Options, List[List[_Piece]], List[Record]]:
    """Checks the options (here, not on every worker), lists the files and plans the tasks;
    returns the options, the groups of pieces and the errors met so far."""
    if partition_size < 1:
        raise ValueError("partition_size must be positive")
    options = _Options(_scan._validator_list(validators), min_confidence, all_matches,
                       show_values, binary)
    _scan._confidence_level(min_confidence)
    files, listing_errors = expand_paths(paths_or_globs, follow_symlinks)
    groups, stat_errors = _plan(files, partition_size)
    return options, groups, listing_errors + stat_errors


def _assemble(
    results: List[List[_PieceResult]], planned: List[Record]
) -> Tuple[List[Record], List[Record], List[Record]]:
    """Findings with their lines and columns numbered across the pieces of each file, the
    errors (the listing's first, one row per path) and the skipped files, in plan order."""
    newlines: Dict[str, Dict[int, Tuple[int, int]]] = {}
    for group in results:
        for r in group:
            newlines.setdefault(r.path, {})[r.part] = (r.newlines, r.tail)
    bases = {path: _line_bases(counts) for path, counts in newlines.items() if len(counts) > 1}
    findings: List[Record] = []
    for group in results:
        findings += _findings_of(group, bases)
    errors = _first_errors(planned, *[_errors_of(group) for group in results])
    skipped = [row for group in results for row in _skipped_of(group)]
    return findings, errors, skipped



def scan_paths_bag(
    paths_or_globs: Union[str, Iterable[str]],
    partition_size: int = DEFAULT_PARTITION_SIZE,
    validators: Union[None, str, Iterable[str]] = None,
    min_confidence: str = "medium",
    show_values: bool = False,
    all_matches: bool = False,
    binary: bool = False,
    follow_symlinks: bool = False,
) -> BagResult:
    """The lazy form of scan_paths: Dask bags of dicts, computed by whichever scheduler the
    caller uses (client.compute(..., retries=...), or .compute()). Files are listed now."""
    import dask
    import dask.bag

    options, groups, planned = _prepare(paths_or_globs, partition_size, validators,
                                        min_confidence, show_values, all_matches, binary,
                                        follow_symlinks)
    scanned = [dask.delayed(_scan_group, pure=False)(g, options) for g in groups]
    holders: Dict[str, List[int]] = {}
    for index, group in enumerate(groups):
        for piece in group:
            if piece.parts > 1:
                holders.setdefault(piece.path, [])
                if index not in holders[piece.path]:
                    holders[piece.path].append(index)
    bases = {
        path: dask.delayed(_line_bases)(
            *[dask.delayed(_newlines_of)(scanned[i], path) for i in indices]
        )
        for path, indices in holders.items()
    }
    findings = []
    for index, group in enumerate(groups):
        mine = {p.path: bases[p.path] for p in group if p.path in bases}
        findings.append(dask.delayed(_findings_of)(scanned[index], mine))
    errors = dask.delayed(_first_errors)(planned, *[dask.delayed(_errors_of)(s) for s in scanned])
    skipped = [dask.delayed(_skipped_of)(s) for s in scanned]
    empty = [dask.delayed(_nothing)()]
    return BagResult(
        dask.bag.from_delayed(findings or empty),
        dask.bag.from_delayed([errors]),
        dask.bag.from_delayed(skipped or empty),
    )


def scan_paths(
    client: "distributed.Client",
    paths_or_globs: Union[str, Iterable[str]],
    partition_size: int = DEFAULT_PARTITION_SIZE,
    validators: Union[None, str, Iterable[str]] = None,
    min_confidence: str = "medium",
    show_values: bool = False,
    all_matches: bool = False,
    binary: bool = False,
    follow_symlinks: bool = False,
    retries: int = 2,
) -> ScanResult:
    """Scans the files on the cluster of `client` and returns the findings (one row per
    finding, COLUMNS), the unreadable files and the skipped ones, as pandas DataFrames."""
    import pandas

    options, groups, planned = _prepare(paths_or_globs, partition_size, validators,
                                        min_confidence, show_values, all_matches, binary,
                                        follow_symlinks)
    # One task per group, its results straight back here: the line numbers across pieces
    # are a sum over a few counts per file, cheaper here than as a second round of tasks.
    futures = client.map(_scan_group, groups, options=options, retries=retries, pure=False)
    findings, errors, skipped = _assemble(client.gather(futures), planned)
    return ScanResult(
        pandas.DataFrame(list(findings), columns=COLUMNS),
        pandas.DataFrame(list(errors), columns=ERROR_COLUMNS),
        pandas.DataFrame(list(skipped), columns=["path", "reason"]),
    )


def cli_score(score: float) -> float:
    """A score as `matchproof scan` reports it: rounded to two decimals, halves away from 0."""
    if not math.isfinite(score):
        return 0.0
    return math.copysign(math.floor(abs(score) * 100 + 0.5), score) / 100


def _score_text(score: float) -> str:
    # The shortest form that reads back as the same number, without a ".0" on whole numbers.
    if score == int(score) and abs(score) < 1e15:
        return str(int(score))
    return repr(score)


def to_jsonl(record: Record) -> str:
    """One finding as the line `matchproof scan --format jsonl` prints for it (without the
    line end)."""
    fields = []
    for key in COLUMNS:
        value = record[key]
        text = _score_text(float(value)) if key == "score" else json.dumps(value, ensure_ascii=False)
        fields.append(f'"{key}":{text}')
    return "{" + ",".join(fields) + "}"


def records(frame: "pandas.DataFrame") -> Iterator[Record]:
    """The rows of a findings DataFrame as dicts with plain Python values."""
    for row in frame.itertuples(index=False, name=None):
        record = dict(zip(COLUMNS, row))
        for key in ("line", "column", "offset", "length"):
            record[key] = int(record[key])
        record["score"] = float(record["score"])
        record["example"] = bool(record["example"])
        if not isinstance(record["context"], str):
            record["context"] = None
        yield record

