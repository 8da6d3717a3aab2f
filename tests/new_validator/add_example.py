#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Copies the sources and adds the throwaway validator of this directory to the copy, in
exactly the steps the README's "Adding a validator" names and nothing else:

    1. its file, validators/payment/example.cpp;
    2. one row at the end of the registration table, frame/registration.cpp;
    3. its case table, tests/cases/example.cases;
    4. its row at the end of the README's table of validators, and its section at the end of
       docs/validators.md.

    add_example.py SOURCE_DIR COPY_DIR

The copy holds the files git tracks or would track (ignored files such as build/ stay out); a
source tree without git is copied whole, build/ aside. COPY_DIR is replaced.
"""

import pathlib
import re
import shutil
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
ROW = 'X(VExample, "example", "sample")'
DOCS_SECTION = """
## `example`: Example Check Number

Valid when the candidate is exactly eight ASCII digits, the last the sum of the first seven
modulo 10. Nothing is filtered.

| Candidate | Result | Note |
|---|---|---|
| `12345678` | valid | |
| `1234 5678` | invalid | a blank |
"""
README_ROW = ("| `example` | Example Check Number | `{32085164-BCD5-40d5-A7D6-58EEC05B46DF}` | "
              "eight ASCII digits, the last the sum of the first seven mod 10 |")


def source_files(source):
    try:
        listed = subprocess.run(
            ["git", "-C", str(source), "ls-files", "-z", "--cached", "--others",
             "--exclude-standard"], check=True, capture_output=True).stdout
        return [p for p in listed.decode().split("\0") if p and (source / p).is_file()]
    except (OSError, subprocess.CalledProcessError):
        return [str(p.relative_to(source)) for p in source.rglob("*")
                if p.is_file() and p.relative_to(source).parts[0] not in ("build", ".git")]


def add_row(path):
    """Appends ROW to the X-macro of the registration table, after its last row."""
    lines = path.read_text(encoding="utf-8").split("\n")
    rows = [i for i, line in enumerate(lines) if re.match(r"\s*X\(\s*\w+\s*,", line)]
    if not rows:
        sys.exit(f"{path}: no X(Class, \"alias\", ...) rows")
    last = rows[-1]
    if not lines[last].rstrip().endswith("\\"):
        lines[last] = lines[last].rstrip() + " \\"
        lines.insert(last + 1, "  " + ROW)
    else:  # the last row continues the macro: the new one does too
        lines.insert(last + 1, "  " + ROW + " \\")
    path.write_text("\n".join(lines), encoding="utf-8")


def add_readme_row(path):
    lines = path.read_text(encoding="utf-8").split("\n")
    start = lines.index("## Validators")
    rows = [i for i in range(start, len(lines)) if lines[i].startswith("| `")]
    # The table ends at its first row-less line after the section start.
    last = rows[0]
    while last + 1 < len(lines) and lines[last + 1].startswith("| `"):
        last += 1
    lines.insert(last + 1, README_ROW)
    path.write_text("\n".join(lines), encoding="utf-8")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: add_example.py SOURCE_DIR COPY_DIR")
    source = pathlib.Path(sys.argv[1]).resolve()
    copy = pathlib.Path(sys.argv[2]).resolve()
    shutil.rmtree(copy, ignore_errors=True)
    for relative in source_files(source):
        target = copy / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(source / relative, target)

    shutil.copy2(HERE / "example.cpp", copy / "validators" / "payment" / "example.cpp")
    add_row(copy / "frame" / "registration.cpp")
    shutil.copy2(HERE / "example.cases", copy / "tests" / "cases" / "example.cases")
    add_readme_row(copy / "README.md")
    docs = copy / "docs" / "validators.md"
    docs.write_text(docs.read_text(encoding="utf-8") + DOCS_SECTION, encoding="utf-8")
    print(f"{copy}: the sources with validator 'example' added in four steps")


if __name__ == "__main__":
    main()
