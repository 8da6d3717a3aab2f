#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The scanner's shared library defines exactly the functions that its version script lists
# (those of include/matchproof/scan.h), unmangled, and nothing of the validator code.
set -eu
library=$1
map=$2
symbols=$(nm -D --defined-only "$library" | awk '{print $NF}' | sort)
expected=$(sed -n 's/^ *\(matchproof_[a-z0-9_]*\);$/\1/p' "$map" | sort)
if [ -z "$expected" ] || [ "$symbols" != "$expected" ]; then
  echo "exported symbols of $library:"
  echo "$symbols"
  echo "expected:"
  echo "$expected"
  exit 1
fi
echo "exports: $(echo $symbols)"
