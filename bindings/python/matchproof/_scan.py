# SPDX-License-Identifier: Apache-2.0
"""The scanner: finds sensitive numbers in text and confirms each with its validator, through
libmatchproof_scan."""

import array
import ctypes
import os
import re
import sys
import threading
import types
import weakref
from dataclasses import dataclass
from typing import Dict, Iterable, List, Optional, Tuple, TypeVar, Union

from . import _core, _native

CONFIDENCE_LEVELS = {
    "low": _native.CONFIDENCE_LOW,
    "medium": _native.CONFIDENCE_MEDIUM,
    "high": _native.CONFIDENCE_HIGH,
}
_CONFIDENCE_NAMES = {level: name for name, level in CONFIDENCE_LEVELS.items()}

# The bytes of a file's start that decide how it is read (see readings): a UTF-16 reading, a
# UTF-8 one, and a NUL byte in the first 8 KiB makes a binary file, skipped unless asked for.
SNIFF_BYTES = _native.SNIFF_BYTES
# `matchproof scan` cuts a file above PIECE_SIZE bytes into pieces of about that size (see
# cut_near), each scanned with OVERLAP bytes of the text on either side. The scanner judges a
# number by at most the 2 KiB of text before it and 32 characters after it, well inside the
# overlap, so any cut gives the findings of one scan of the whole text; scan_file cuts as the
# command line does all the same, to read a large file in pieces of the same size.
PIECE_SIZE = 2 << 20
OVERLAP = 4096
# How far past its nominal end a piece looks for a newline, and else for a place between two
# bytes that are neither letters nor digits.
CUT_REACH = 64 << 10

_NOT_WORD_PAIR = re.compile(rb"[^0-9A-Za-z]{2}")


def first_line(data: Union[bytes, bytearray]) -> bytes:
    """The first line of a text, without its line break, as far as a table header may reach
    (4 KiB): what the scanner reads as the text's header when scanning a part of it."""
    head = bytes(data[:4097])
    newline = head.find(b"\n")
    return head if newline < 0 else head[:newline]


def cut_near(data: Union[bytes, bytearray], position: int) -> int:
    """Where a piece of `data` whose nominal end is `position` ends, as `matchproof scan`
    cuts a file: one past the first newline at or after position - 1 within CUT_REACH bytes
    of `position`; failing that (a long line), at the first place in that reach between two
    bytes that are neither ASCII letters nor digits; failing that too, at `position` (the
    overlaps still give a number cut there whole to the piece where it starts).

    Only data[position - 1 : position + CUT_REACH] is read, so a caller that reads a file in
    parts may pass just those bytes with position 1 (and add position - 1 to the result)."""
    size = len(data)
    if position >= size:
        return size
    if position <= 0:
        return 0
    limit = min(size, position + CUT_REACH)
    newline = data.find(b"\n", position - 1, limit)
    if newline >= 0:
        return newline + 1
    pair = _NOT_WORD_PAIR.search(data, position - 1, limit)
    return position if pair is None else pair.start() + 1


def piece_bounds(data: Union[bytes, bytearray]) -> List[Tuple[int, int]]:
    """The pieces [start, end) that `matchproof scan` cuts a UTF-8 text of more than
    PIECE_SIZE bytes into (some may be empty); one piece for a smaller text."""
    size = len(data)
    pieces = max(1, -(-size // PIECE_SIZE))
    bounds = []
    start = 0
    for k in range(pieces):
        end = size if k + 1 == pieces else max(start, cut_near(data, (k + 1) * PIECE_SIZE))
        bounds.append((start, end))
        start = end
    return bounds


_UTF8_CONTINUATION = bytes(range(0x80, 0xC0))
_TRAILING_SURROGATE = re.compile("[\udc00-\udfff]")

Text = TypeVar("Text", str, bytes)


@dataclass(frozen=True)
class Finding:
    """One confirmed number. Offsets and lengths count characters when the scanned text was a
    str, and bytes (as stored) for bytes and files; `line` and `column` are 1-based, the column
    in characters."""

    offset: int
    length: int
    line: int
    column: int
    validator: str  # the validator's alias
    confidence: str  # "low", "medium" or "high"
    score: float
    context: Optional[str]  # the context word found nearby, or None
    example: bool  # a well-known sample number
    value: str  # masked unless the scan was asked for the values

    @property
    def name(self) -> str:
        """The validator's display name."""
        return _core.lookup(self.validator).name

    @property
    def guid(self) -> str:
        """The validator's GUID."""
        return _core.lookup(self.validator).guid


class ScanError(RuntimeError):
    """The scan library reported a failure (the code is in `code`)."""

    def __init__(self, what: str, code: int):
        self.code = code
        super().__init__(f"{what} failed with matchproof scan code {code}")


# One native finding: offset, length, validator index, confidence, score, flags, context.
_Raw = Tuple[int, int, int, int, float, int, Optional[str]]


def _confidence_level(min_confidence: str) -> int:
    level = CONFIDENCE_LEVELS.get(min_confidence) if isinstance(min_confidence, str) else None
    if level is None:
        raise ValueError(
            f"min_confidence must be one of {', '.join(CONFIDENCE_LEVELS)}, not {min_confidence!r}"
        )
    return level


def _validator_list(validators: Union[None, str, Iterable[str]]) -> str:
    """The aliases of the named validators, comma-separated, for the scanner's options."""
    if validators is None:
        return ""
    names = validators.split(",") if isinstance(validators, str) else list(validators)
    if not names:
        raise ValueError("validators is empty: pass None for every validator")
    registry = _core.registry()
    aliases = [registry.by_index[_core.resolve(name.strip())].alias for name in names]
    return ",".join(dict.fromkeys(aliases))


def mask(validator: str, value: str) -> str:
    """The format-preserving mask of a value found by `validator`: separators stay, most
    characters become '*'."""
    return _mask(_core.resolve(validator), value.encode("utf-8", "surrogatepass"))


def _mask(index: int, raw: bytes) -> str:
    library = _native.scan()
    written = ctypes.c_size_t(0)
    capacity = 4 * len(raw) + 16
    for _ in range(2):
        out = ctypes.create_string_buffer(capacity)
        status = library.matchproof_mask(
            index, raw, len(raw), out, capacity, ctypes.byref(written)
        )
        if status == _native.SCAN_OK:
            return out.raw[: written.value].decode("utf-8", "replace")
        if status != _native.SCAN_E_BUFFER_TOO_SMALL:
            raise ScanError("matchproof_mask", status)
        capacity = written.value + 1
    raise ScanError("matchproof_mask", _native.SCAN_E_BUFFER_TOO_SMALL)


class _Collector:
    """A ctypes callback that keeps every finding as a tuple (the native finding is valid
    only during the call)."""

    def __init__(self) -> None:
        self.found: List[_Raw] = []
        self.callback = _native.ON_FINDING(self._on_finding)

    def _on_finding(self, _user: Optional[int], finding: "ctypes._Pointer[_native.NativeFinding]") -> int:
        f = finding.contents
        context = f.context.decode("utf-8", "replace") if f.context else None
        self.found.append(
            (f.offset, f.length, f.validator, f.confidence, f.score, f.flags, context)
        )
        return 0


def _destroy(handle: int) -> None:
    _native.scan().matchproof_scanner_destroy(handle)


# numpy, where installed (it comes with pandas and Dask), counts newlines at memory speed.
_numpy: Optional[types.ModuleType]
try:
    import numpy

    _numpy = numpy
except ImportError:  # pragma: no cover
    _numpy = None

_NUMPY_FROM = 1 << 15  # below this, bytes.count is as fast


def count_newlines(data: Union[bytes, bytearray], start: int, end: int) -> int:
    """The number of b"\\n" in data[start:end]."""
    if _numpy is None or end - start < _NUMPY_FROM:
        return data.count(b"\n", start, end)
    # In slices, so that the comparison's temporary array stays small: a large allocation
    # costs page faults each time in processes that return freed memory at once (as Dask
    # workers do).
    total = 0
    for at in range(start, end, _NUMPY_FROM):
        count = min(_NUMPY_FROM, end - at)
        window = _numpy.frombuffer(data, dtype=_numpy.uint8, count=count, offset=at)
        total += int(_numpy.count_nonzero(window == 10))
    return total


def _characters(data: bytes) -> int:
    """The number of characters in UTF-8 bytes: every byte that does not continue a
    character."""
    return len(data.translate(None, _UTF8_CONTINUATION))


class _TextLines:
    """Line and column of increasing offsets into a str. Characters that `uncounted` matches
    (the second halves of surrogate pairs, for text that holds UTF-16 units) add no column."""

    def __init__(self, text: str, uncounted: Optional["re.Pattern[str]"] = None):
        self.text = text
        self.uncounted = uncounted
        self.line = 1
        self.start = 0  # offset of the current line's first character

    def at(self, offset: int) -> Tuple[int, int]:
        newlines = self.text.count("\n", self.start, offset)
        if newlines:
            self.line += newlines
            self.start = self.text.rfind("\n", self.start, offset) + 1
        column = offset - self.start + 1
        if self.uncounted is not None:
            column -= len(self.uncounted.findall(self.text, self.start, offset))
        return self.line, column


class _ByteLines:
    """Line and column (in characters) of increasing byte offsets into UTF-8 bytes; the
    first line starts at `start` (after a byte-order mark)."""

    def __init__(self, data: Union[bytes, bytearray], start: int = 0):
        self.data = data
        self.line = 1
        self.start = start  # offset of the current line's first character
        self.cursor = start  # the last offset asked for: newlines before it are counted
        self.column = 1  # the column at `cursor`

    def at(self, offset: int) -> Tuple[int, int]:
        newlines = count_newlines(self.data, self.cursor, offset)
        if newlines:
            self.line += newlines
            self.start = self.data.rfind(b"\n", self.cursor, offset) + 1
            self.column = 1 + _characters(self.data[self.start : offset])
        elif offset >= self.cursor:
            # Characters counted from the last offset, not from the line start: a long line
            # with many findings is read once, not once per finding.
            self.column += _characters(self.data[self.cursor : offset])
        else:
            self.column = 1 + _characters(self.data[self.start : offset])
        self.cursor = max(offset, self.start)
        return self.line, self.column


class Scanner:
    """A scanner built once from options; any number of threads may use it at once."""

    def __init__(
        self,
        validators: Union[None, str, Iterable[str]] = None,
        min_confidence: str = "medium",
        all_matches: bool = False,
    ):
        self.min_confidence = min_confidence
        self.all_matches = all_matches
        self.validators = _validator_list(validators)
        self._names = self.validators.encode()
        options = _native.ScanOptions(
            ctypes.sizeof(_native.ScanOptions),
            _native.SCAN_ALL_MATCHES if all_matches else 0,
            _confidence_level(min_confidence),
            self._names,
        )
        handle = ctypes.c_void_p()
        status = _native.scan().matchproof_scanner_create(ctypes.byref(options), ctypes.byref(handle))
        if status != _native.SCAN_OK or not handle.value:
            raise ScanError("matchproof_scanner_create", status)
        self._handle: Optional[int] = handle.value
        self._finalizer = weakref.finalize(self, _destroy, handle.value)

    def close(self) -> None:
        """Frees the native scanner; the scanner cannot scan afterwards."""
        self._handle = None
        self._finalizer()

    def __enter__(self) -> "Scanner":
        return self

    def __exit__(self, *_: object) -> None:
        self.close()

    def _native_handle(self) -> int:
        if self._handle is None:
            raise ValueError("the scanner is closed")
        return self._handle

    def scan_raw_utf8(self, data: Union[bytes, bytearray], length: Optional[int] = None) -> List[_Raw]:
        """The native findings of UTF-8 bytes (the first `length` of them), in offset order.
        A bytearray is scanned where it lies, without a copy."""
        collector = _Collector()
        size = len(data) if length is None else length
        if size > len(data):
            raise ValueError("length beyond the end of the data")
        text: object = data
        if not isinstance(data, bytes):
            text = (ctypes.c_char * size).from_buffer(data) if size else None
        status = _native.scan().matchproof_scan_utf8(
            self._native_handle(), text, size, collector.callback, None
        )
        if status != _native.SCAN_OK:
            raise ScanError("matchproof_scan_utf8", status)
        return collector.found

    def scan_raw_utf16(self, units: bytes) -> List[_Raw]:
        """The native findings of UTF-16 code units in host byte order (offsets in units)."""
        collector = _Collector()
        status = _native.scan().matchproof_scan_utf16(
            self._native_handle(), units, len(units) // 2, collector.callback, None
        )
        if status != _native.SCAN_OK:
            raise ScanError("matchproof_scan_utf16", status)
        return collector.found

    def scan(self, text: Union[str, bytes], show_values: bool = False) -> List[Finding]:
        """The findings in text (str, or UTF-8 bytes), in offset order. Values are masked
        unless show_values is true."""
        if isinstance(text, str):
            return self._scan_str(text, show_values)
        if isinstance(text, (bytes, bytearray, memoryview)):
            data = bytes(text)
            return _utf8_findings(data, self.scan_raw_utf8(data), show_values)
        raise TypeError(f"text must be str or bytes, not {type(text).__name__}")

    def _scan_str(self, text: str, show_values: bool) -> List[Finding]:
        data = text.encode("utf-8", "surrogatepass")
        lines = _TextLines(text)
        findings = []
        byte_at, char_at = 0, 0  # a byte offset and the character offset it stands for
        for offset, length, index, confidence, score, flags, context in self.scan_raw_utf8(data):
            char_at += _characters(data[byte_at:offset])
            byte_at = offset
            raw = data[offset : offset + length]
            line, column = lines.at(char_at)
            findings.append(
                _finding(char_at, _characters(raw), line, column, index, confidence, score,
                         flags, context, raw, show_values)
            )
        return findings

    def scan_file(
        self, path: Union[str, "os.PathLike[str]"], show_values: bool = False, binary: bool = False
    ) -> List[Finding]:
        """The findings in a file: UTF-8, or UTF-16 with a byte-order mark. A file with a NUL
        byte in its first 8 KiB is binary and gives no findings unless binary is true.
        Offsets and lengths count bytes as stored."""
        with open(path, "rb") as stream:
            data = stream.read()
        return self.scan_file_bytes(data, show_values, binary)

    def scan_file_bytes(self, data: bytes, show_values: bool = False, binary: bool = False) -> List[Finding]:
        """As scan_file, for the contents of a file. It is read as the scanner library's sniff
        says (see readings): a text with both a UTF-16 and a UTF-8 reading gives the findings
        of both, in offset order."""
        utf8, utf16, bom = readings(data, binary)
        findings: List[Finding] = []
        if utf16 is not None:
            findings = self._scan_utf16_file(data, utf16, show_values)
        if utf8:
            findings = sorted(findings + self._scan_utf8_file(data, show_values, bom),
                              key=lambda f: f.offset)
        return findings

    def _scan_utf8_file(self, data: bytes, show_values: bool, bom: int) -> List[Finding]:
        if len(data) <= PIECE_SIZE:
            return _utf8_findings(data, self.scan_raw_utf8(data), show_values, bom)
        # Cut as `matchproof scan` cuts a large file: the same cuts give the same findings.
        findings: List[Finding] = []
        lines = _ByteLines(data, bom)
        for start, end in piece_bounds(data):
            if start >= end:
                continue
            window = max(0, start - OVERLAP)
            stop = min(len(data), end + OVERLAP)
            raw = [(f[0] + window,) + f[1:]
                   for f in self.scan_raw_utf8_at(data, window, stop - window)
                   if start <= window + f[0] < end]
            findings += _utf8_findings(data, raw, show_values, bom, lines)
        return findings

    def scan_raw_utf8_at(self, data: bytes, start: int, length: int) -> List[_Raw]:
        """The native findings of data[start:start + length], without a copy; offsets from
        `start`. A range after the start is scanned as a part of the whole text, with the
        text's first line as a possible table header."""
        if start < 0 or length < 0 or start + length > len(data):
            raise ValueError("the range is outside the data")
        address = ctypes.cast(ctypes.c_char_p(data), ctypes.c_void_p).value or 0
        if start > 0:
            return self.scan_raw_utf8_part(first_line(data), address + start, length)
        collector = _Collector()
        status = _native.scan().matchproof_scan_utf8(
            self._native_handle(), address + start, length, collector.callback, None
        )
        if status != _native.SCAN_OK:
            raise ScanError("matchproof_scan_utf8", status)
        return collector.found

    def scan_raw_utf8_part(self, header: bytes, data: Union[bytes, bytearray, int],
                           length: Optional[int] = None) -> List[_Raw]:
        """As scan_raw_utf8, for a part of a larger UTF-8 text whose first line is `header`
        (see first_line); `data` may also be an address, with `length`."""
        collector = _Collector()
        text: object = data
        if isinstance(data, int):
            size = length or 0
        else:
            size = len(data) if length is None else length
            if size > len(data):
                raise ValueError("length beyond the end of the data")
            if not isinstance(data, bytes):
                text = (ctypes.c_char * size).from_buffer(data) if size else None
        status = _native.scan().matchproof_scan_utf8_part(
            self._native_handle(), header, len(header), text, size, collector.callback, None
        )
        if status != _native.SCAN_OK:
            raise ScanError("matchproof_scan_utf8_part", status)
        return collector.found

    def _scan_utf16_file(self, data: bytes, encoding: str, show_values: bool) -> List[Finding]:
        # The byte-order mark, then whole code units (an odd last byte is no character).
        units = array.array("H", data[2 : 2 + (len(data) - 2) // 2 * 2])
        if (encoding == "utf-16-le") != (sys.byteorder == "little"):
            units.byteswap()
        # One character per code unit, surrogates as they stand, so that indices are units.
        text = "".join(map(chr, units))
        lines = _TextLines(text, _TRAILING_SURROGATE)
        findings = []
        for offset, length, index, confidence, score, flags, context in self.scan_raw_utf16(
            units.tobytes()
        ):
            length = min(length, len(units) - offset)
            line, column = lines.at(offset)
            # Pairs become their character and a lone surrogate U+FFFD.
            raw = (
                text[offset : offset + length]
                .encode("utf-16-le", "surrogatepass")
                .decode("utf-16-le", "replace")
                .encode("utf-8")
            )
            findings.append(
                _finding(2 + 2 * offset, 2 * length, line, column, index, confidence, score,
                         flags, context, raw, show_values)
            )
        return findings

    def redact(self, text: Text, style: str = "mask") -> Text:
        """Text (str or UTF-8 bytes) with every finding replaced, by the scan library's
        redaction: its masked value (style "mask") or the validator's alias in capitals in
        brackets ("label": "[IBAN]"). Nothing outside the findings changes."""
        styles = {"mask": _native.REDACT_MASK, "label": _native.REDACT_LABEL}
        if style not in styles:
            raise ValueError(f"style must be mask or label, not {style!r}")
        if isinstance(text, str):
            data = text.encode("utf-8", "surrogatepass")
        elif isinstance(text, bytes):
            data = text
        else:
            raise TypeError(f"text must be str or bytes, not {type(text).__name__}")
        pieces: List[bytes] = []

        def on_output(_user: Optional[int], piece: Optional[int], length: int) -> int:
            pieces.append(ctypes.string_at(piece, length) if piece and length else b"")
            return 0

        callback = _native.ON_OUTPUT(on_output)
        status = _native.scan().matchproof_redact_utf8(
            self._native_handle(), data, len(data), styles[style], callback, None
        )
        if status != _native.SCAN_OK:
            raise ScanError("matchproof_redact_utf8", status)
        out = b"".join(pieces)
        if isinstance(text, str):
            return out.decode("utf-8", "surrogatepass")
        return out


def readings(data: bytes, binary: bool = False) -> Tuple[bool, Optional[str], int]:
    """How `matchproof scan` reads a file that starts with `data` (its first
    _native.SNIFF_BYTES bytes are enough), by the scanner library's rule: whether to scan it
    as UTF-8 (not when that reading is a binary file's, unless binary is true), the codec of
    its UTF-16 reading or None, and where the UTF-8 reading starts (after a byte-order mark).
    Neither reading: a binary file. Two bytes FF FE or FE FF alone do not make a text UTF-16."""
    start = ctypes.c_size_t(0)
    head = bytes(data[:_native.SNIFF_BYTES])
    found = _native.scan().matchproof_scan_sniff(head, len(head), ctypes.byref(start))
    if found < 0:
        raise ScanError("matchproof_scan_sniff", found)
    utf8 = bool(found & _native.TEXT_UTF8) and (binary or not found & _native.TEXT_BINARY)
    utf16 = ("utf-16-le" if found & _native.TEXT_UTF16LE
             else "utf-16-be" if found & _native.TEXT_UTF16BE else None)
    return utf8, utf16, start.value


def utf16_encoding(data: bytes) -> Optional[str]:
    """The codec of the UTF-16 reading of a file that starts with `data`, else None."""
    return readings(data)[1]


def _finding(
    offset: int, length: int, line: int, column: int, index: int, confidence: int,
    score: float, flags: int, context: Optional[str], raw: bytes, show_values: bool,
) -> Finding:
    alias = _core.registry().by_index[index].alias
    value = raw.decode("utf-8", "replace") if show_values else _mask(index, raw)
    return Finding(offset, length, line, column, alias, _CONFIDENCE_NAMES.get(confidence, "low"),
                   score, context, bool(flags & _native.FINDING_EXAMPLE), value)


def _utf8_findings(
    data: Union[bytes, bytearray], raw: List[_Raw], show_values: bool, bom: int = 0,
    lines: Optional[_ByteLines] = None, base: int = 0,
) -> List[Finding]:
    """Findings from native ones, for the text that starts at `base` in data: offsets and
    lines count from there. A byte-order mark of `bom` bytes at the start is no character and
    holds no finding. `lines` (else a new one) numbers the lines."""
    lines = lines if lines is not None else _ByteLines(data, base + bom)
    findings = []
    for offset, length, index, confidence, score, flags, context in raw:
        if offset < base + bom:
            continue
        line, column = lines.at(offset)
        findings.append(
            _finding(offset - base, length, line, column, index, confidence, score, flags,
                     context, bytes(data[offset : offset + length]), show_values)
        )
    return findings


_cache_lock = threading.Lock()
_scanners: Dict[Tuple[str, str, bool], Scanner] = {}


def scanner(
    validators: Union[None, str, Iterable[str]] = None,
    min_confidence: str = "medium",
    all_matches: bool = False,
) -> Scanner:
    """A shared scanner for these options, built on first use."""
    key = (_validator_list(validators), min_confidence, all_matches)
    with _cache_lock:
        found = _scanners.get(key)
        if found is None:
            found = _scanners[key] = Scanner(key[0] or None, min_confidence, all_matches)
        return found
