# SPDX-License-Identifier: Apache-2.0
"""Python binding of matchproof over its shared libraries, with ctypes.

    import matchproof
    matchproof.is_valid("luhn10", "4111 1111 1111 1111")   # True
    matchproof.validate("luhn10", "4111 1111 1111 1112")   # Result.INVALID (-1)
    for finding in matchproof.scan("card 4111 1111 1111 1111, thanks"):
        print(finding.validator, finding.confidence, finding.value)  # luhn10 high 411111******1111

A validator is named by its alias (as `matchproof list` shows it), its GUID (any letter case)
or its display name (any case). Verdicts come from libmatchproof; the scanner, the aliases and
the masks from libmatchproof_scan. Each library is looked up, in this order: the path in an
environment variable (MATCHPROOF_LIBRARY, MATCHPROOF_SCAN_LIBRARY); a copy next to this
package's files; the system's library path.
"""

import os
from typing import Iterable, List, Union

from . import _native
from ._core import (
    Result,
    UnknownValidatorError,
    Validator,
    closest_aliases,
    lookup,
    read_catalogue,
    validate,
    validators,
)
from ._current_rules import CurrentRule, current_rules, validate_current_rule
from ._library import LibraryNotFoundError
from ._scan import Finding, Scanner, ScanError, Text, mask, scanner
from ._version import __version__

__all__ = [
    "CurrentRule",
    "Finding",
    "LibraryNotFoundError",
    "Result",
    "ScanError",
    "Scanner",
    "UnknownValidatorError",
    "Validator",
    "__version__",
    "closest_aliases",
    "current_rules",
    "is_valid",
    "library_path",
    "lookup",
    "mask",
    "read_catalogue",
    "redact",
    "scan",
    "scan_file",
    "scan_library_path",
    "scan_library_version",
    "validate",
    "validate_current_rule",
    "validators",
]

ENVIRONMENT_VARIABLE = "MATCHPROOF_LIBRARY"
SCAN_ENVIRONMENT_VARIABLE = "MATCHPROOF_SCAN_LIBRARY"

Validators = Union[None, str, Iterable[str]]


def library_path() -> str:
    """The path or name from which libmatchproof was loaded."""
    return str(_native.core()._name)


def scan_library_path() -> str:
    """The path or name from which libmatchproof_scan was loaded."""
    return str(_native.scan()._name)


def scan_library_version() -> str:
    """The version that libmatchproof_scan reports, "MAJOR.MINOR.PATCH"."""
    return str(_native.scan().matchproof_scan_version().decode())


def is_valid(validator: str, text: str) -> bool:
    """Whether the validator accepts text."""
    return validate(validator, text) == Result.VALID


def scan(
    text: Union[str, bytes],
    validators: Validators = None,
    min_confidence: str = "medium",
    show_values: bool = False,
    all_matches: bool = False,
) -> List[Finding]:
    """The findings in text, in offset order: numbers that one of the validators (all when
    None; else aliases, GUIDs or names, as a list or comma-separated) confirms, at or above
    `min_confidence` ("low", "medium" or "high"). For a str, offsets count characters, so
    text[f.offset : f.offset + f.length] is the number; for bytes (UTF-8) they count bytes.
    Values are masked unless show_values is true."""
    return scanner(validators, min_confidence, all_matches).scan(text, show_values)


def scan_file(
    path: Union[str, "os.PathLike[str]"],
    validators: Validators = None,
    min_confidence: str = "medium",
    show_values: bool = False,
    all_matches: bool = False,
    binary: bool = False,
) -> List[Finding]:
    """The findings in a file, as `matchproof scan` reports them: UTF-8, or UTF-16 with a
    byte-order mark; offsets and lengths in bytes as stored. A file with a NUL byte in its
    first 8 KiB is binary and gives no findings unless binary is true."""
    return scanner(validators, min_confidence, all_matches).scan_file(path, show_values, binary)


def redact(
    text: Text, validators: Validators = None, min_confidence: str = "medium",
    style: str = "mask",
) -> Text:
    """Text (str or UTF-8 bytes) with every finding replaced by its masked value (style
    "mask") or by the validator's alias in brackets ("label": "[IBAN]"); everything outside
    the findings stays as it is."""
    return scanner(validators, min_confidence).redact(text, style)
