# SPDX-License-Identifier: Apache-2.0
"""The validators beyond the catalogue: each applies an issuer's current rule beside the
catalogue validator it widens. They are in the scan library only; the core library, its
catalogue and `validators()` do not hold them."""

import ctypes
import threading
from typing import List, NamedTuple, Optional

from . import _native
from ._core import Result, UnknownValidatorError, _edit_distance, ascii_lower


class CurrentRule(NamedTuple):
    """One current-rule validator."""

    alias: str  # "iban-registry"
    guid: str  # in braces
    name: str  # display name
    widens: str  # the alias of the catalogue validator of the same identifier: "iban"


class _CurrentRuleInfo(ctypes.Structure):
    _fields_ = [
        ("alias", ctypes.c_char_p),
        ("guid", ctypes.c_char_p),
        ("name", ctypes.c_char_p),
        ("widens", ctypes.c_char_p),
    ]


_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None
_rules: Optional[List[CurrentRule]] = None


def _scan_library() -> ctypes.CDLL:
    global _library
    with _lock:
        if _library is None:
            library = _native.scan()
            library.matchproof_current_rule_count.argtypes = []
            library.matchproof_current_rule_count.restype = ctypes.c_int32
            library.matchproof_current_rule_info_get.argtypes = [
                ctypes.c_int32,
                ctypes.POINTER(_CurrentRuleInfo),
            ]
            library.matchproof_current_rule_info_get.restype = ctypes.c_int32
            library.matchproof_validate_utf8.argtypes = [
                ctypes.c_char_p,
                ctypes.c_char_p,
                ctypes.c_size_t,
                ctypes.POINTER(ctypes.c_int32),
            ]
            library.matchproof_validate_utf8.restype = ctypes.c_int32
            _library = library
        return _library


def current_rules() -> List[CurrentRule]:
    """The current-rule validators, as `matchproof list` shows them beyond the catalogue."""
    global _rules
    if _rules is None:
        library = _scan_library()
        rules = []
        for index in range(library.matchproof_current_rule_count()):
            info = _CurrentRuleInfo()
            status = library.matchproof_current_rule_info_get(index, ctypes.byref(info))
            if status != _native.SCAN_OK:
                raise RuntimeError(f"the scan library gave no identity for current rule {index}")
            rules.append(
                CurrentRule(
                    info.alias.decode(),
                    info.guid.decode(),
                    info.name.decode("utf-8"),
                    info.widens.decode(),
                )
            )
        _rules = rules
    return list(_rules)


def validate_current_rule(validator: str, text: str) -> Result:
    """The scan library's result for text by the validator that `validator` names: the alias,
    GUID (braces optional) or display name of a current-rule validator, or of a catalogue
    validator (whose verdicts are those of `validate`). Raises UnknownValidatorError (a
    ValueError) for an unknown name."""
    if not isinstance(validator, str):
        raise TypeError(f"validator must be str, not {type(validator).__name__}")
    if not isinstance(text, str):
        raise TypeError(f"text must be str, not {type(text).__name__}")
    encoded = text.encode("utf-8", "surrogatepass")
    result = ctypes.c_int32(0)
    status = _native.SCAN_E_UNKNOWN_VALIDATOR
    if "\0" not in validator:
        status = _scan_library().matchproof_validate_utf8(
            validator.encode("utf-8"), encoded, len(encoded), ctypes.byref(result)
        )
    if status == _native.SCAN_E_UNKNOWN_VALIDATOR:
        wanted = ascii_lower(validator)
        ranked = sorted(current_rules(), key=lambda r: _edit_distance(wanted, r.alias))
        raise UnknownValidatorError(validator, [r.alias for r in ranked[:3]])
    if status != _native.SCAN_OK:
        raise RuntimeError(f"the matchproof scan library failed with {status}")
    try:
        return Result(result.value)
    except ValueError:
        code = result.value
        raise RuntimeError(f"the matchproof library returned the unknown code {code}") from None
