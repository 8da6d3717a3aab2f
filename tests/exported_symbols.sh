#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The shared library defines exactly the two exported functions, unmangled.
set -eu
library=$1
symbols=$(nm -D --defined-only "$library" | awk '{print $NF}' | sort)
expected=$(printf '%s\n' getRegExValidatorsList validateRegularExperssion)
if [ "$symbols" != "$expected" ]; then
  echo "exported symbols of $library:"
  echo "$symbols"
  exit 1
fi
echo "exports: $(echo $symbols)"
