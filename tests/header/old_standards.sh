#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The public header refuses, with a message that says what to do, a C compiler before C11 and a
# C++ compiler before C++11 (no char16_t), and compiles cleanly from C11 and C++11 on.
#
#   old_standards.sh CC CXX INCLUDE_DIR...
set -u
cc=$1 cxx=$2
shift 2
includes=""
for dir in "$@"; do includes="$includes -I$dir"; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#include <matchproof/matchproof.h>\nint matchproof_header_check;\n' >"$work/use.c"
cp "$work/use.c" "$work/use.cpp"
status=0

refused() { # LANGUAGE-COMPILER STANDARD FILE WANTED-TEXT
  if $1 -std=$2 -fsyntax-only $includes "$3" >"$work/out" 2>&1; then
    echo "FAIL: -std=$2 compiled"; status=1
  elif grep -q "$4" "$work/out"; then
    echo "ok: -std=$2 refused: $(grep -o "matchproof.h needs[^\"]*" "$work/out" | head -n 1)"
  else
    echo "FAIL: -std=$2 failed without the message:"; cat "$work/out"; status=1
  fi
}
accepted() { # COMPILER STANDARD FILE
  if $1 -std=$2 -fsyntax-only -Wall -Wextra -Wpedantic -Werror $includes "$3" >"$work/out" 2>&1; then
    echo "ok: -std=$2 compiles"
  else
    echo "FAIL: -std=$2:"; cat "$work/out"; status=1
  fi
}

refused "$cc" c99 "$work/use.c" "needs C11 or later"
refused "$cc" c89 "$work/use.c" "needs C11 or later"
refused "$cxx" c++98 "$work/use.cpp" "needs C++11 or later"
accepted "$cc" c11 "$work/use.c"
accepted "$cxx" c++11 "$work/use.cpp"
exit $status
