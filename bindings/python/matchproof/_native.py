# SPDX-License-Identifier: Apache-2.0
"""The C declarations of both libraries, for ctypes, and their loaders."""

import ctypes

from . import _library
from ._version import __version__

MAJOR = __version__.split(".", 1)[0]

# matchproof/scan.h
SCAN_OK = 0
SCAN_STOPPED = 1
SCAN_E_ARGUMENT = -1
SCAN_E_UNKNOWN_VALIDATOR = -2
SCAN_E_NO_MEMORY = -3
SCAN_E_BUFFER_TOO_SMALL = -4
SCAN_E_STATE = -5

CONFIDENCE_LOW = 1
CONFIDENCE_MEDIUM = 2
CONFIDENCE_HIGH = 3

SCAN_ALL_MATCHES = 0x1
TEXT_UTF8 = 0x1
TEXT_UTF16LE = 0x2
TEXT_UTF16BE = 0x4
TEXT_BINARY = 0x8
SNIFF_BYTES = 8194
FINDING_EXAMPLE = 0x1
FINDING_CONTEXT = 0x2


class ScanOptions(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_uint32),
        ("flags", ctypes.c_uint32),
        ("min_confidence", ctypes.c_int32),
        ("validators", ctypes.c_char_p),
    ]


class NativeFinding(ctypes.Structure):
    _fields_ = [
        ("offset", ctypes.c_uint64),
        ("length", ctypes.c_uint32),
        ("validator", ctypes.c_int32),
        ("alias", ctypes.c_char_p),
        ("confidence", ctypes.c_int32),
        ("score", ctypes.c_double),
        ("flags", ctypes.c_uint32),
        ("context", ctypes.c_char_p),
    ]


class ValidatorInfo(ctypes.Structure):
    _fields_ = [
        ("alias", ctypes.c_char_p),
        ("guid", ctypes.c_char_p),
        ("name", ctypes.c_char_p),
    ]


ON_FINDING = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.POINTER(NativeFinding))
# The output of a redaction: a piece of text that is not NUL-terminated, so a plain pointer.
ON_OUTPUT = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)

REDACT_MASK = 0
REDACT_LABEL = 1

# The scanner and stream handles are opaque: plain pointers.
_HANDLE = ctypes.c_void_p


def _declare_core(library: ctypes.CDLL) -> None:
    library.getRegExValidatorsList.argtypes = [
        ctypes.c_int32,
        ctypes.POINTER(ctypes.c_uint16),
        ctypes.POINTER(ctypes.c_int32),
    ]
    library.getRegExValidatorsList.restype = ctypes.c_int32
    # Both texts go in as bytes objects holding NUL-terminated UTF-16.
    library.validateRegularExperssion.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    library.validateRegularExperssion.restype = ctypes.c_int32


def _declare_scan(library: ctypes.CDLL) -> None:
    library.matchproof_scan_version.argtypes = []
    library.matchproof_scan_version.restype = ctypes.c_char_p
    library.matchproof_validator_count.argtypes = []
    library.matchproof_validator_count.restype = ctypes.c_int32
    library.matchproof_validator_info_get.argtypes = [
        ctypes.c_int32,
        ctypes.POINTER(ValidatorInfo),
    ]
    library.matchproof_validator_info_get.restype = ctypes.c_int32
    library.matchproof_scanner_create.argtypes = [
        ctypes.POINTER(ScanOptions),
        ctypes.POINTER(_HANDLE),
    ]
    library.matchproof_scanner_create.restype = ctypes.c_int32
    library.matchproof_scanner_destroy.argtypes = [_HANDLE]
    library.matchproof_scanner_destroy.restype = None
    library.matchproof_scan_utf8.argtypes = [
        _HANDLE,
        ctypes.c_void_p,  # bytes, or a ctypes array over a reused buffer
        ctypes.c_size_t,
        ON_FINDING,
        ctypes.c_void_p,
    ]
    library.matchproof_scan_utf8.restype = ctypes.c_int32
    library.matchproof_scan_utf8_part.argtypes = [
        _HANDLE,
        ctypes.c_char_p,  # the whole text's first line
        ctypes.c_size_t,
        ctypes.c_void_p,
        ctypes.c_size_t,
        ON_FINDING,
        ctypes.c_void_p,
    ]
    library.matchproof_scan_utf8_part.restype = ctypes.c_int32
    library.matchproof_scan_utf16.argtypes = [
        _HANDLE,
        ctypes.c_char_p,  # host-order UTF-16 code units, as bytes
        ctypes.c_size_t,
        ON_FINDING,
        ctypes.c_void_p,
    ]
    library.matchproof_scan_utf16.restype = ctypes.c_int32
    library.matchproof_scan_sniff.argtypes = [
        ctypes.c_char_p,
        ctypes.c_size_t,
        ctypes.POINTER(ctypes.c_size_t),
    ]
    library.matchproof_scan_sniff.restype = ctypes.c_int32
    library.matchproof_mask.argtypes = [
        ctypes.c_int32,
        ctypes.c_char_p,
        ctypes.c_size_t,
        ctypes.c_char_p,
        ctypes.c_size_t,
        ctypes.POINTER(ctypes.c_size_t),
    ]
    library.matchproof_mask.restype = ctypes.c_int32
    library.matchproof_redact_utf8.argtypes = [
        _HANDLE,
        ctypes.c_void_p,
        ctypes.c_size_t,
        ctypes.c_int32,
        ON_OUTPUT,
        ctypes.c_void_p,
    ]
    library.matchproof_redact_utf8.restype = ctypes.c_int32


core = _library.Loader(_library.CORE, MAJOR, _declare_core)
scan = _library.Loader(_library.SCAN, MAJOR, _declare_scan)
