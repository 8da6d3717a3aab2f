# SPDX-License-Identifier: Apache-2.0
"""Finding and loading the two shared libraries of matchproof.

`libmatchproof` holds the validators behind its two C functions; `libmatchproof_scan` holds
the scanner and the registration table (aliases, GUIDs, display names). Each is looked up, in
this order:

1. the path in its environment variable (MATCHPROOF_LIBRARY, MATCHPROOF_SCAN_LIBRARY); a
   path that does not load is an error, not a reason to try another copy;
2. a copy next to this package's files (libmatchproof.so, or the versioned
   libmatchproof.so.MAJOR an installed runtime has), as the wheel holds them;
3. the library folder of the prefix that `cmake --install` put the package in;
4. the system's library path.
"""

import ctypes
import ctypes.util
import importlib
import os
import sys
import threading
from typing import Callable, Dict, List, NamedTuple, Optional


class LibraryNotFoundError(OSError):
    """A matchproof shared library could not be found or loaded."""


class _Kind(NamedTuple):
    stem: str  # "matchproof" or "matchproof_scan"
    variable: str  # its environment variable


CORE = _Kind("matchproof", "MATCHPROOF_LIBRARY")
SCAN = _Kind("matchproof_scan", "MATCHPROOF_SCAN_LIBRARY")

_HERE = os.path.dirname(os.path.abspath(__file__))


def _file_names(kind: _Kind, major: str) -> List[str]:
    if sys.platform == "win32":
        return [f"{kind.stem}.dll"]
    if sys.platform == "darwin":
        return [f"lib{kind.stem}.dylib", f"lib{kind.stem}.{major}.dylib"]
    return [f"lib{kind.stem}.so", f"lib{kind.stem}.so.{major}"]


def _next_to_module(kind: _Kind, major: str) -> Optional[str]:
    for name in _file_names(kind, major):
        path = os.path.join(_HERE, name)
        if os.path.isfile(path):
            return path
    # Any versioned file, as a copied runtime may have it: libmatchproof.so.0.1.0
    if not sys.platform.startswith(("win", "darwin")):
        prefix = f"lib{kind.stem}.so."
        versioned = sorted(n for n in os.listdir(_HERE) if n.startswith(prefix))
        if versioned:
            return os.path.join(_HERE, versioned[0])
    return None


def _in_install_prefix(kind: _Kind, major: str) -> Optional[str]:
    # Written by `cmake --install` only; a wheel or a source checkout has none.
    try:
        location = importlib.import_module("._location", __package__)
    except ImportError:
        return None
    folder = os.path.normpath(os.path.join(_HERE, str(location.LIBRARY_DIR)))
    for name in _file_names(kind, major):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            return path
    return None


def locate(kind: _Kind, major: str, prepare: Callable[[ctypes.CDLL], None]) -> ctypes.CDLL:
    """Loads the library of `kind` and declares its functions with `prepare`."""

    def load(path: str) -> ctypes.CDLL:
        library = ctypes.CDLL(path)
        prepare(library)
        return library

    explicit = os.environ.get(kind.variable)
    if explicit:
        try:
            return load(explicit)
        except (OSError, AttributeError) as error:
            raise LibraryNotFoundError(
                f"cannot load the {kind.stem} library named by {kind.variable}"
                f"={explicit!r}: {error}"
            ) from error
    beside = _next_to_module(kind, major) or _in_install_prefix(kind, major)
    if beside is not None:
        try:
            return load(beside)
        except (OSError, AttributeError) as error:
            raise LibraryNotFoundError(
                f"cannot load the {kind.stem} library {beside!r}: {error}"
            ) from error
    names = _file_names(kind, major)
    for candidate in [ctypes.util.find_library(kind.stem), *reversed(names)]:
        if candidate:
            try:
                return load(candidate)
            except (OSError, AttributeError):
                continue
    raise LibraryNotFoundError(
        f"the {kind.stem} shared library ({', '.join(names)}) was not found: set "
        f"{kind.variable} to its path, put it next to {_HERE}, or install it on the "
        "system's library path"
    )


class Loader:
    """Loads one library on first use, once, also when the first uses come from several
    threads."""

    def __init__(self, kind: _Kind, major: str, prepare: Callable[[ctypes.CDLL], None]):
        self._kind = kind
        self._major = major
        self._prepare = prepare
        self._lock = threading.Lock()
        self._library: Optional[ctypes.CDLL] = None

    def __call__(self) -> ctypes.CDLL:
        library = self._library
        if library is not None:
            return library
        with self._lock:
            if self._library is None:
                self._library = locate(self._kind, self._major, self._prepare)
            return self._library


def library_paths(loaders: Dict[str, Loader]) -> Dict[str, str]:
    return {name: str(loader()._name) for name, loader in loaders.items()}
