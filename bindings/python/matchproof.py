# SPDX-License-Identifier: Apache-2.0
"""Python binding of matchproof over its shared library, with ctypes.

    import matchproof
    matchproof.is_valid("luhn10", "4111 1111 1111 1111")   # True
    matchproof.validate("luhn10", "4111 1111 1111 1112")   # -1

A validator is named by its GUID (any letter case), its display name (any case) or its alias
(the validator's class name without its leading V, lower case, as `matchproof list` shows).

The library is looked up, in this order: the path in the environment variable
MATCHPROOF_LIBRARY; a copy next to this file; the system's library path.
"""

import ctypes
import ctypes.util
import os
import re
import sys
import threading
from typing import Dict, List, NamedTuple, Optional

__all__ = [
    "LibraryNotFoundError",
    "Validator",
    "is_valid",
    "library_path",
    "validate",
    "validators",
]

ENVIRONMENT_VARIABLE = "MATCHPROOF_LIBRARY"

# The aliases by upper-cased GUID. The catalogue holds only GUIDs and display names, so the
# class-derived aliases of the command line are kept here; the tests hold this table to the
# command line's list.
_ALIASES = {
    "{D6E56390-59D0-4D06-8A27-9A729CB9A2AB}": "luhn10",
    "{C5B05BCE-88AB-481E-919B-8A45AB603B4D}": "rtn",
    "{E2F8E29E-CA70-4096-9A26-09A06D201591}": "ssn",
    "{F492A33F-A333-429B-8D7B-F9035353437C}": "ssnrandomization",
    "{D17E096F-3957-4284-9C7C-81CB432A2E90}": "cusip",
    "{C8E82060-28ED-4052-A565-7A3BE26378F4}": "tfn",
    "{F511E6AE-BC21-4317-84D1-5D00B7BFB775}": "sedol",
    "{FF474966-9CA3-4B92-8573-1CA54BB320A6}": "isin",
    "{D74625F5-E538-48E1-B24C-1D539EC5E45A}": "isrid",
    "{DC62CCE4-24F2-4FEA-98E3-BBC194F09448}": "npi",
    "{77562A7B-1672-4FC2-9A6F-886FF8B02A51}": "lrc",
    "{3E0889A3-DB2C-4F1C-9160-83CE6E20C959}": "dni",
    "{937E9664-D6A8-4B6B-A6B5-5A4B162DA0C2}": "juki",
    "{9EDD93F2-D899-4D41-8DCE-0DF6ECAE3030}": "iban",
    "{C7D571BC-6686-4C1C-B33D-51B22E0394F8}": "ip",
    "{45BB3035-33B8-47B0-808D-F26F413D2286}": "chnid",
    "{EEC01225-E23E-4B19-B757-4776B98F3E88}": "csin",
    "{7C8A6F35-874B-4C95-A827-BB9618B60021}": "hkid",
    "{5E7FAE16-983A-4F57-9095-BE5AD9FFED06}": "insee",
    "{035C6D85-9EDA-43AA-A83F-FD7F875AAF30}": "krrn",
    "{A8573774-E1F9-4C09-9336-AFADAD197786}": "mclabe",
    "{9A3F5583-1EA6-48F6-81BA-084FDF11B547}": "netherlandssofinummer",
    "{C0B1FDB7-0C2C-447B-9640-DBDD7DD482AF}": "pesel",
    "{2245CC10-158D-4137-A232-9BDDF8E5CA5E}": "pid",
    "{878C001F-7DE6-45C1-9BA5-B47B574048DB}": "pnip",
    "{2DF59545-DFDC-4D76-9756-AE3246A1A0AE}": "regon",
    "{8B48179C-C650-4CB4-A69E-89D8109D6563}": "sdni",
    "{CBC0B11B-8D32-4171-AC88-45584982CF16}": "snric",
    "{5D6BC2DB-1D0A-4A14-9E2C-A9B73C2E9F25}": "tid",
    "{F9E2624E-362D-4F5E-A298-2DCE094A7C9B}": "twcid",
    "{50A794FD-722C-45BB-8BBC-5B3F2131C423}": "uknhs",
    "{AAB7B140-D411-4B92-B54C-4A61B10942A4}": "cupc",
    "{797962B0-C4C1-4B9D-B8E0-A240D4127B55}": "cznhisn",
    "{BFACD262-6D4D-4AA9-8545-109CCE36CB4D}": "rusrnc",
}

_ELEMENT = re.compile(r'<algorithm guid="([^"]*)" name="(.*?)"\\>')


class LibraryNotFoundError(OSError):
    """The matchproof shared library could not be found or loaded."""


class Validator(NamedTuple):
    """One registered validator, as the catalogue lists it."""

    alias: Optional[str]  # None for a GUID this binding does not know yet
    guid: str  # as the library stores it, mixed case
    name: str  # display name


def _ascii_lower(text: str) -> str:
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in text)


def _ascii_upper(text: str) -> str:
    return "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in text)


def _library_names() -> List[str]:
    if sys.platform == "win32":
        return ["matchproof.dll"]
    if sys.platform == "darwin":
        return ["libmatchproof.dylib"]
    return ["libmatchproof.so"]


def _next_to_module() -> Optional[str]:
    here = os.path.dirname(os.path.abspath(__file__))
    for name in _library_names():
        path = os.path.join(here, name)
        if os.path.isfile(path):
            return path
    # Only the versioned file, as an installed runtime has it: libmatchproof.so.0
    if not sys.platform.startswith(("win", "darwin")):
        versioned = sorted(n for n in os.listdir(here) if n.startswith("libmatchproof.so."))
        if versioned:
            return os.path.join(here, versioned[0])
    return None


def _open(path: str) -> ctypes.CDLL:
    library = ctypes.CDLL(path)
    library.getRegExValidatorsList.argtypes = [
        ctypes.c_int32,
        ctypes.POINTER(ctypes.c_uint16),
        ctypes.POINTER(ctypes.c_int32),
    ]
    library.getRegExValidatorsList.restype = ctypes.c_int32
    # Both texts go in as bytes objects holding NUL-terminated UTF-16 (see _wide).
    library.validateRegularExperssion.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    library.validateRegularExperssion.restype = ctypes.c_int32
    return library


def _locate() -> ctypes.CDLL:
    explicit = os.environ.get(ENVIRONMENT_VARIABLE)
    if explicit:
        # An explicit choice is final: a wrong path is an error, not a reason to load
        # some other copy.
        try:
            return _open(explicit)
        except OSError as error:
            raise LibraryNotFoundError(
                f"cannot load the matchproof library named by {ENVIRONMENT_VARIABLE}"
                f"={explicit!r}: {error}"
            ) from error
    beside = _next_to_module()
    if beside is not None:
        try:
            return _open(beside)
        except OSError as error:
            raise LibraryNotFoundError(
                f"cannot load the matchproof library {beside!r}: {error}"
            ) from error
    candidates = [ctypes.util.find_library("matchproof")] + _library_names()
    for candidate in candidates:
        if candidate:
            try:
                return _open(candidate)
            except OSError:
                continue
    raise LibraryNotFoundError(
        f"the matchproof shared library ({', '.join(_library_names())}) was not found: set "
        f"{ENVIRONMENT_VARIABLE} to its path, put it next to {os.path.abspath(__file__)}, "
        "or install it on the system's library path"
    )


_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None
_catalogue: Optional[List[Validator]] = None
_guid_by_key: Dict[str, bytes] = {}


def _lib() -> ctypes.CDLL:
    global _library
    if _library is not None:
        return _library
    with _lock:
        if _library is None:
            _library = _locate()
        return _library


def library_path() -> str:
    """The path or name from which the shared library was loaded."""
    return _lib()._name


def _wide(text: str, what: str) -> bytes:
    """The NUL-terminated UTF-16 form of text; characters beyond U+FFFF become surrogate
    pairs, and lone surrogates pass through as the single code units they stand for."""
    if not isinstance(text, str):
        raise TypeError(f"{what} must be str, not {type(text).__name__}")
    if "\0" in text:
        # The library reads up to the first NUL; a verdict on the part before it would be
        # a verdict on a different text.
        raise ValueError(f"{what} contains a NUL character")
    return text.encode("utf-16-le", "surrogatepass") + b"\0\0"


def _read_catalogue(library: ctypes.CDLL) -> str:
    required = ctypes.c_int32(0)
    library.getRegExValidatorsList(0, None, ctypes.byref(required))
    buffer = (ctypes.c_uint16 * required.value)()
    if library.getRegExValidatorsList(required.value, buffer, ctypes.byref(required)) != 0:
        raise RuntimeError("the matchproof catalogue changed size between two calls")
    return bytes(buffer).decode("utf-16-le", "surrogatepass").rstrip("\0")


def _load_catalogue() -> List[Validator]:
    """The catalogue, read once, and the index from every name of a validator (alias,
    GUID and display name, lower case) to its GUID in UTF-16."""
    global _catalogue
    if _catalogue is not None:
        return _catalogue
    library = _lib()
    with _lock:
        if _catalogue is None:
            entries = [
                Validator(_ALIASES.get(_ascii_upper(guid)), guid, name)
                for guid, name in _ELEMENT.findall(_read_catalogue(library))
            ]
            for entry in reversed(entries):  # the first entry wins a shared name
                wide_guid = _wide(entry.guid, "guid")
                for key in (entry.alias, entry.guid, entry.name):
                    if key is not None:
                        _guid_by_key[_ascii_lower(key)] = wide_guid
            _catalogue = entries
        return _catalogue


def validators() -> List[Validator]:
    """Every registered validator, in catalogue order (ascending upper-cased GUID)."""
    return list(_load_catalogue())


def _guid_of(validator: str) -> bytes:
    if not isinstance(validator, str):
        raise TypeError(f"validator must be str, not {type(validator).__name__}")
    _load_catalogue()
    guid = _guid_by_key.get(_ascii_lower(validator))
    if guid is None:
        raise ValueError(f"unknown validator {validator!r} (see matchproof.validators())")
    return guid


def validate(validator: str, text: str) -> int:
    """The library's result for text: 0 when valid, a negative value when not (-1, or -10
    for a CLABE whose check digit alone is wrong). Raises ValueError for an unknown
    validator or a text with a NUL character."""
    guid = _guid_of(validator)
    return _lib().validateRegularExperssion(guid, _wide(text, "text"))


def is_valid(validator: str, text: str) -> bool:
    """Whether the validator accepts text."""
    return validate(validator, text) == 0
