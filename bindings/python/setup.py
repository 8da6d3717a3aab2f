# SPDX-License-Identifier: Apache-2.0
"""The package's version comes from the project's CMakeLists.txt; the built package gets a
_version.py holding it, in place of the one that reads it from a source checkout."""

import os
import re

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))


def project_version() -> str:
    # The wheel is built from a copy of this folder outside the source tree (make_wheel.py),
    # which passes the number on.
    given = os.environ.get("MATCHPROOF_VERSION")
    if given:
        return given
    with open(os.path.join(HERE, "..", "..", "CMakeLists.txt"), encoding="utf-8") as lists:
        match = re.search(r"project\(\s*matchproof\s+VERSION\s+([0-9.]+)", lists.read())
    if not match:
        raise RuntimeError("no project(matchproof VERSION ...) in the top-level CMakeLists.txt")
    return match.group(1)


class BuildWithVersion(build_py):
    def run(self) -> None:
        super().run()
        with open(os.path.join(HERE, "matchproof", "_version.py.in"), encoding="utf-8") as t:
            text = t.read().replace("@PROJECT_VERSION@", project_version())
        with open(os.path.join(self.build_lib, "matchproof", "_version.py"), "w",
                  encoding="utf-8") as out:
            out.write(text)


setup(version=project_version(), cmdclass={"build_py": BuildWithVersion})
