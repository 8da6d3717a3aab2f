#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The Python package as a user installs it, with no environment variable and no network:
# the wheel that the build makes, installed with pip into a fresh virtual environment, and
# `cmake --install --prefix` into ~/.local (a scratch HOME), where the user's python3 finds
# it; each then scans a card number from another folder.
#
#   python_wheel.sh PYTHON WHEEL BUILD_DIR
set -eu
python=$1
wheel=$2
build=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
check='import matchproof
found = matchproof.scan("refund to card 4556 7375 8689 9855")
assert [f.validator for f in found] == ["luhn10"], found
print(matchproof.__version__, "found", found[0].value, "with", matchproof.__file__)'

"$python" -m venv "$scratch/venv"
"$scratch/venv/bin/python" -m pip install --no-index --quiet "$wheel"
(cd / && env -i PATH=/usr/bin:/bin "$scratch/venv/bin/python" -c "$check")

for component in libraries python; do
  cmake --install "$build" --prefix "$scratch/home/.local" --component "$component" >/dev/null
done
(cd / && env -i PATH=/usr/bin:/bin HOME="$scratch/home" "$python" -c "$check") |
  grep -q "$scratch/home/.local/lib/python3" ||
  { echo "FAIL: the package installed under ~/.local was not the one imported"; exit 1; }
echo "wheel in a fresh venv and cmake --install --prefix ~/.local: both scan"
