#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The CLI under valgrind's memcheck with full leak checking, over a sample input.
#
#   valgrind_cli.sh CLI SAMPLE
#
# Every line of SAMPLE passes the Luhn test, so `check --all` and `check luhn10` exit 0 and
# valgrind's --error-exitcode=1 tells a memory error or a leak apart from a verdict. On top of
# the sample the script adds a line of 200,000 digits and a line with a CRLF ending, and a
# second run feeds a line that is not UTF-8 (exit status 2). Exits 77 (skipped) without valgrind.
set -u
cli=$1
sample=$2
if ! command -v valgrind >/dev/null 2>&1; then
  echo "valgrind is not installed: skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$sample" "$work/input"
# 199,998 zeros then 18: the Luhn sum is 10.
awk 'BEGIN { s = sprintf("%199998s", ""); gsub(/ /, "0", s); print s "18" }' >>"$work/input"
printf '79927398713\r\n' >>"$work/input"
printf '79927398713\n\377\376 not UTF-8\n4111111111111111\n' >"$work/bad"

status=0
# run EXPECTED_STATUS INPUT ARGS...
run() {
  expected=$1
  input=$2
  shift 2
  valgrind --quiet --leak-check=full --error-exitcode=1 "$cli" "$@" <"$input" >"$work/out" \
    2>"$work/err"
  got=$?
  if [ "$got" -ne "$expected" ]; then
    echo "FAILED: matchproof $* <$(basename "$input"): exit status $got, expected $expected"
    cat "$work/err"
    status=1
  else
    echo "clean: matchproof $* <$(basename "$input") ($(wc -l <"$work/out") lines out)"
  fi
}

run 0 /dev/null list
run 0 /dev/null list --xml
run 0 "$work/input" check --all
run 0 "$work/input" check luhn10
run 0 /dev/null check luhn10 4111111111111111 79927398713
run 2 "$work/bad" check --all -
exit $status
