# SPDX-License-Identifier: Apache-2.0
"""The package's version: the project's one version number, `project(VERSION)` in the
top-level CMakeLists.txt. An installed copy (pip, cmake --install, the Debian package) has
this file replaced by one line holding the number; a source checkout reads it from there."""

import os
import re


def _from_source_tree() -> str:
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
    try:
        with open(os.path.join(top, "CMakeLists.txt"), encoding="utf-8") as lists:
            match = re.search(r"project\(\s*matchproof\s+VERSION\s+([0-9.]+)", lists.read())
    except OSError:
        match = None
    return match.group(1) if match else "0+unknown"


__version__ = _from_source_tree()
