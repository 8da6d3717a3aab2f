#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The README's `matchproof scan` examples print what the tool prints.
# usage: readme_scan.sh MATCHPROOF SOURCE_DIR
set -eu
cli=$1
cd "$2"
expected=$(mktemp)
trap 'rm -f "$expected"' EXIT
status=0
grep '^examples/sample.log:' README.md >"$expected"
"$cli" scan --format human examples/sample.log | diff -u "$expected" - || status=1
grep '^{"path":"examples/sample.log"' README.md >"$expected"
"$cli" scan --format jsonl --validators luhn10 examples/sample.log | diff -u "$expected" - ||
  status=1
[ "$status" -eq 0 ] && echo "README scan examples: as printed"
exit $status
