# SPDX-License-Identifier: Apache-2.0
"""The scanner: finds sensitive numbers in text and confirms each with its validator, through
libmatchproof_scan."""

import array
import contextlib
import ctypes
import os
import re
import sys
import threading
import types
import weakref
from dataclasses import dataclass
from typing import Dict, Iterable, Iterator, List, Optional, Tuple, TypeVar, Union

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
    if not isinstance(min_confidence, str):
        raise TypeError(f"min_confidence must be str, not {type(min_confidence).__name__}")
    level = CONFIDENCE_LEVELS.get(min_confidence)
    if level is None:
        raise ValueError(
            f"min_confidence must be one of {', '.join(CONFIDENCE_LEVELS)}, not {min_confidence!r}"
        )
    return level


def _validator_list(validators: Union[None, str, Iterable[str]]) -> str:
    """The aliases of the named validators, comma-separated, for the scanner's options."""
    if validators is None:
        return ""
    if isinstance(validators, (bytes, bytearray)):
        raise TypeError("validators must be str or an iterable of str, not bytes")
    try:
        names = validators.split(",") if isinstance(validators, str) else list(validators)
    except TypeError:
        raise TypeError("validators must be None, str or an iterable of str, not "
                        f"{type(validators).__name__}") from None
    for name in names:
        if not isinstance(name, str):
            raise TypeError(f"each validator must be str, not {type(name).__name__}")
    if not names:
        raise ValueError("validators is empty: pass None for every validator")
    registry = _core.registry()
    aliases = [registry.by_index[_core.resolve(name.strip())].alias for name in names]
    return ",".join(dict.fromkeys(aliases))


def mask(validator: str, value: str) -> str:
    """The format-preserving mask of a value found by `validator`: separators stay, most
    characters become '*'."""
    if not isinstance(value, str):
        raise TypeError(f"value must be str, not {type(value).__name__}")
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


def _flag(name: str, value: object) -> bool:
    """A yes-or-no argument: a bool (or the ints 0 and 1)."""
    if isinstance(value, bool) or (isinstance(value, int) and value in (0, 1)):
        return bool(value)
    raise TypeError(f"{name} must be a bool, not {type(value).__name__}")


def _size(name: str, value: object, limit: int) -> int:
    """A count of bytes or units within [0, limit]."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if value < 0 or value > limit:
        raise ValueError(f"{name} {value} is outside 0..{limit}, the length of the data")
    return value


def _buffer(name: str, data: object, writable_too: bool = True) -> Union[bytes, bytearray]:
    if isinstance(data, bytes) or (writable_too and isinstance(data, bytearray)):
        return data
    kinds = "bytes or bytearray" if writable_too else "bytes"
    raise TypeError(f"{name} must be {kinds}, not {type(data).__name__}")


class Scanner:
    """A scanner built once from options; any number of threads may use it at once. close()
    (or the end of a with block) waits for the scans running in other threads, then frees the
    native scanner; a scan started after it raises ValueError."""

    def __init__(
        self,
        validators: Union[None, str, Iterable[str]] = None,
        min_confidence: str = "medium",
        all_matches: bool = False,
    ):
        self.min_confidence = min_confidence
        self.all_matches = _flag("all_matches", all_matches)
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
        # The scans under way; close() waits for them before it frees the handle.
        self._state = threading.Condition(threading.Lock())
        self._users = 0
        self._finalizer = weakref.finalize(self, _destroy, handle.value)

    def close(self) -> None:
        """Frees the native scanner once the scans under way in other threads have ended; the
        scanner cannot scan afterwards (ValueError). Closing twice does nothing."""
        with self._state:
            self._handle = None
            while self._users:
                self._state.wait()
        self._finalizer()

    @property
    def closed(self) -> bool:
        return self._handle is None

    def __enter__(self) -> "Scanner":
        return self

    def __exit__(self, *_: object) -> None:
        self.close()

    @contextlib.contextmanager
    def _using(self) -> Iterator[int]:
        """The native handle, held open for the length of one native call."""
        with self._state:
            if self._handle is None:
                raise ValueError("the scanner is closed")
            self._users += 1
            handle = self._handle
        try:
            yield handle
        finally:
            with self._state:
                self._users -= 1
                if not self._users:
                    self._state.notify_all()

    def _utf8(self, header: Optional[bytes], text: object, size: int) -> List[_Raw]:
        """The native findings of `size` bytes at `text` (bytes, a ctypes array or an address
        that the caller checked); a part of a larger text when `header` is not None."""
        collector = _Collector()
        with self._using() as handle:
            if header is None:
                status = _native.scan().matchproof_scan_utf8(
                    handle, text, size, collector.callback, None)
                what = "matchproof_scan_utf8"
            else:
                status = _native.scan().matchproof_scan_utf8_part(
                    handle, header, len(header), text, size, collector.callback, None)
                what = "matchproof_scan_utf8_part"
        if status != _native.SCAN_OK:
            raise ScanError(what, status)
        return collector.found

    @staticmethod
    def _view(data: Union[bytes, bytearray], size: int) -> object:
        """What the native call reads: bytes as they are, a bytearray where it lies."""
        if isinstance(data, bytes):
            return data
        return (ctypes.c_char * size).from_buffer(data) if size else None

    def _scan_raw_utf8(self, data: Union[bytes, bytearray],
                       length: Optional[int] = None) -> List[_Raw]:
        """The native findings of UTF-8 bytes (the first `length` of them), in offset order.
        A bytearray is scanned where it lies, without a copy."""
        data = _buffer("data", data)
        size = len(data) if length is None else _size("length", length, len(data))
        return self._utf8(None, self._view(data, size), size)

    def _scan_raw_utf16(self, units: bytes) -> List[_Raw]:
        """The native findings of UTF-16 code units in host byte order (offsets in units)."""
        units = bytes(_buffer("units", units))
        collector = _Collector()
        with self._using() as handle:
            status = _native.scan().matchproof_scan_utf16(
                handle, units, len(units) // 2, collector.callback, None
            )
        if status != _native.SCAN_OK:
            raise ScanError("matchproof_scan_utf16", status)
        return collector.found

    def scan(self, text: Union[str, bytes], show_values: bool = False) -> List[Finding]:
        """The findings in text (str, or UTF-8 bytes), in offset order. Values are masked
        unless show_values is true."""
        show_values = _flag("show_values", show_values)
        if isinstance(text, str):
            return self._scan_str(text, show_values)
        if isinstance(text, (bytes, bytearray, memoryview)):
            data = bytes(text)
            return _utf8_findings(data, self._scan_raw_utf8(data), show_values)
        raise TypeError(f"text must be str or bytes, not {type(text).__name__}")

    def _scan_str(self, text: str, show_values: bool) -> List[Finding]:
        data = text.encode("utf-8", "surrogatepass")
        lines = _TextLines(text)
        findings = []
        byte_at, char_at = 0, 0  # a byte offset and the character offset it stands for
        for offset, length, index, confidence, score, flags, context in self._scan_raw_utf8(data):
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
        if not isinstance(path, (str, bytes, os.PathLike)):
            # An int would open a file descriptor.
            raise TypeError(f"path must be str or os.PathLike, not {type(path).__name__}")
        show_values, binary = _flag("show_values", show_values), _flag("binary", binary)
        with open(path, "rb") as stream:
            data = stream.read()
        return self.scan_file_bytes(data, show_values, binary)

    def scan_file_bytes(self, data: bytes, show_values: bool = False, binary: bool = False) -> List[Finding]:
        """As scan_file, for the contents of a file. It is read as the scanner library's sniff
        says (see readings): a text with both a UTF-16 and a UTF-8 reading gives the findings
        of both, in offset order."""
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError(f"data must be bytes, not {type(data).__name__}")
        data = bytes(data)
        show_values, binary = _flag("show_values", show_values), _flag("binary", binary)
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
            return _utf8_findings(data, self._scan_raw_utf8(data), show_values, bom)
        # Cut as `matchproof scan` cuts a large file: the same cuts give the same findings.
        findings: List[Finding] = []
        lines = _ByteLines(data, bom)
        for start, end in piece_bounds(data):
            if start >= end:
                continue
            window = max(0, start - OVERLAP)
            stop = min(len(data), end + OVERLAP)
            raw = [(f[0] + window,) + f[1:]
                   for f in self._scan_raw_utf8_at(data, window, stop - window)
                   if start <= window + f[0] < end]
            findings += _utf8_findings(data, raw, show_values, bom, lines)
        return findings

    def _scan_raw_utf8_at(self, data: bytes, start: int, length: int) -> List[_Raw]:
        """The native findings of data[start:start + length], without a copy; offsets from
        `start`. A range after the start is scanned as a part of the whole text, with the
        text's first line as a possible table header."""
        data = _buffer("data", data, writable_too=False)
        start = _size("start", start, len(data))
        length = _size("length", length, len(data) - start)
        address = ctypes.cast(ctypes.c_char_p(data), ctypes.c_void_p).value or 0
        # `data` stays referenced here while the scan reads it.
        return self._utf8(first_line(data) if start > 0 else None, address + start, length)

    def _scan_raw_utf8_part(self, header: bytes, data: Union[bytes, bytearray],
                            length: Optional[int] = None) -> List[_Raw]:
        """As _scan_raw_utf8, for a part of a larger UTF-8 text whose first line is `header`
        (see first_line)."""
        header = bytes(_buffer("header", header))
        data = _buffer("data", data)
        size = len(data) if length is None else _size("length", length, len(data))
        return self._utf8(header, self._view(data, size), size)

    def _scan_utf16_file(self, data: bytes, encoding: str, show_values: bool) -> List[Finding]:
        # The byte-order mark, then whole code units (an odd last byte is no character).
        units = array.array("H", data[2 : 2 + (len(data) - 2) // 2 * 2])
        if (encoding == "utf-16-le") != (sys.byteorder == "little"):
            units.byteswap()
        # One character per code unit, surrogates as they stand, so that indices are units.
        text = "".join(map(chr, units))
        lines = _TextLines(text, _TRAILING_SURROGATE)
        findings = []
        for offset, length, index, confidence, score, flags, context in self._scan_raw_utf16(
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
        if not isinstance(style, str) or style not in styles:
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
        with self._using() as handle:
            status = _native.scan().matchproof_redact_utf8(
                handle, data, len(data), styles[style], callback, None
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
        if found is None or found.closed:  # a caller may have closed a shared one
            found = _scanners[key] = Scanner(key[0] or None, min_confidence, all_matches)
        return found
