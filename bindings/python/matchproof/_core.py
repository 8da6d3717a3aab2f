# SPDX-License-Identifier: Apache-2.0
"""The validators: their identities from the registration table, and the verdicts of the
core library."""

import ctypes
import enum
import threading
from typing import Dict, List, NamedTuple, Optional, Sequence

from . import _native


class Result(enum.IntEnum):
    """The result codes of `validate`."""

    VALID = 0
    INVALID = -1
    CLABE_CHECK_DIGIT = -10  # a CLABE whose check digit alone is wrong


class Validator(NamedTuple):
    """One registered validator."""

    alias: str  # "luhn10": the name on the command line and in scan reports
    guid: str  # as the validator stores it, mixed case, in braces
    name: str  # display name


class UnknownValidatorError(ValueError):
    """No validator has this alias, GUID or display name. `closest` holds the aliases
    nearest to it, best first."""

    def __init__(self, key: str, closest: Sequence[str]):
        self.key = key
        self.closest = list(closest)
        super().__init__(
            f"unknown validator {key!r}; closest: {', '.join(self.closest)} "
            "(see matchproof.validators())"
        )


def ascii_lower(text: str) -> str:
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in text)


def ascii_upper(text: str) -> str:
    return "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in text)


class _Registry(NamedTuple):
    by_index: List[Validator]  # registration order: the scanner's validator index
    catalogue: List[Validator]  # ascending upper-cased GUID, as the catalogue lists them
    index_by_key: Dict[str, int]  # lower-cased alias, GUID and name -> registration index
    wide_guids: List[bytes]  # NUL-terminated UTF-16 GUIDs, by registration index
    by_alias: Dict[str, Validator]


_lock = threading.Lock()
_registry: Optional[_Registry] = None


def _read_registry() -> _Registry:
    library = _native.scan()
    count = library.matchproof_validator_count()
    entries: List[Validator] = []
    for index in range(count):
        info = _native.ValidatorInfo()
        status = library.matchproof_validator_info_get(index, ctypes.byref(info))
        if status != _native.SCAN_OK or not info.alias or not info.guid or not info.name:
            raise RuntimeError(f"the scan library gave no identity for validator {index}")
        entries.append(
            Validator(info.alias.decode(), info.guid.decode(), info.name.decode("utf-8"))
        )
    index_by_key: Dict[str, int] = {}
    for index in reversed(range(count)):  # the first entry wins a shared name
        for key in (*entries[index], entries[index].guid.strip("{}")):
            index_by_key[ascii_lower(key)] = index
    return _Registry(
        entries,
        sorted(entries, key=lambda v: ascii_upper(v.guid).encode("utf-16-be")),
        index_by_key,
        [wide(v.guid, "guid") for v in entries],
        {v.alias: v for v in entries},
    )


def registry() -> _Registry:
    global _registry
    current = _registry
    if current is not None:
        return current
    with _lock:
        if _registry is None:
            _registry = _read_registry()
        return _registry


def validators() -> List[Validator]:
    """Every registered validator, in catalogue order (ascending upper-cased GUID), as
    `matchproof list` shows them."""
    return list(registry().catalogue)


def _edit_distance(a: str, b: str) -> int:
    previous = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        current = [i]
        for j, cb in enumerate(b, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (ca != cb)))
        previous = current
    return previous[-1]


def closest_aliases(key: str, count: int = 3) -> List[str]:
    """The aliases nearest to `key` by edit distance to the alias or the display name."""
    wanted = ascii_lower(key)
    ranked = sorted(
        registry().catalogue,
        key=lambda v: min(_edit_distance(wanted, v.alias), _edit_distance(wanted, ascii_lower(v.name))),
    )
    return [v.alias for v in ranked[:count]]


def resolve(validator: str) -> int:
    """The registration index of the validator named by alias, GUID (with or without its
    braces) or display name, in any ASCII letter case."""
    if not isinstance(validator, str):
        raise TypeError(f"validator must be str, not {type(validator).__name__}")
    index = registry().index_by_key.get(ascii_lower(validator))
    if index is None or "\0" in validator:
        raise UnknownValidatorError(validator, closest_aliases(validator))
    return index


def lookup(validator: str) -> Validator:
    """The validator named by alias, GUID or display name; UnknownValidatorError if none."""
    found = registry().by_alias.get(validator)  # findings name theirs by alias
    return found if found is not None else registry().by_index[resolve(validator)]


def wide(text: str, what: str) -> bytes:
    """The NUL-terminated UTF-16 form of text; characters beyond U+FFFF become surrogate
    pairs, and lone surrogates pass through as the single code units they stand for."""
    if not isinstance(text, str):
        raise TypeError(f"{what} must be str, not {type(text).__name__}")
    if "\0" in text:
        # The library reads up to the first NUL; a verdict on the part before it would be
        # a verdict on a different text.
        raise ValueError(f"{what} contains a NUL character")
    return text.encode("utf-16-le", "surrogatepass") + b"\0\0"


def read_catalogue() -> str:
    """The core library's catalogue text, as hosts receive it."""
    library = _native.core()
    required = ctypes.c_int32(0)
    library.getRegExValidatorsList(0, None, ctypes.byref(required))
    buffer = (ctypes.c_uint16 * required.value)()
    if library.getRegExValidatorsList(required.value, buffer, ctypes.byref(required)) != 0:
        raise RuntimeError("the matchproof catalogue changed size between two calls")
    return bytes(buffer).decode("utf-16-le", "surrogatepass").rstrip("\0")


def validate(validator: str, text: str) -> Result:
    """The core library's result for text: Result.VALID (0) when valid, a negative code when
    not (INVALID, or CLABE_CHECK_DIGIT for a CLABE whose check digit alone is wrong). Raises
    UnknownValidatorError (a ValueError) for an unknown validator and ValueError for a text
    with a NUL character."""
    guid = registry().wide_guids[resolve(validator)]
    code = _native.core().validateRegularExperssion(guid, wide(text, "text"))
    try:
        return Result(code)
    except ValueError:
        raise RuntimeError(f"the matchproof library returned the unknown code {code}") from None
