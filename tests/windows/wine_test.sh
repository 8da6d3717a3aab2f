#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The Windows build under test, driven from the Linux test suite:
#
#   wine_test.sh build SOURCE_DIR BUILD_DIR   configure and build the mingw preset into BUILD_DIR
#   wine_test.sh prefix                       create the Wine prefix (once; later runs reuse it)
#   wine_test.sh stop                         stop the prefix's wine server
#   wine_test.sh exports DLL [DEF]            the export table holds exactly the two functions
#                                             (or exactly those that DEF lists)
#   wine_test.sh imports FILE...              each file imports system DLLs only
#   wine_test.sh run PROGRAM [ARG...]         run a Windows program under Wine
#   wine_test.sh cli LINUX_CLI WINDOWS_CLI    the Windows CLI answers as the Linux one does
#   wine_test.sh package BUILD_DIR            the zip package holds the DLL, its import library,
#                                             the .def, the header and a CLI that runs
#
# Wine runs headless and quietly, in the prefix named by WINEPREFIX (a directory of the build).
set -eu

: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
export WINEPREFIX
export WINEDEBUG=-all
# No .NET or HTML engine: nothing here needs them, and Wine would offer to install them.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
objdump=${MINGW_OBJDUMP:-x86_64-w64-mingw32-objdump}

case $1 in
  build)
    source_dir=$2 build_dir=$3
    log=$build_dir.log
    mkdir -p "$(dirname "$build_dir")"
    if ! (cd "$source_dir" && cmake --preset mingw -B "$build_dir" &&
          cmake --build "$build_dir" -j 8) >"$log" 2>&1; then
      cat "$log"
      exit 1
    fi
    echo "built $build_dir"
    ;;

  package)
    build_dir=$2
    out=$build_dir/package
    rm -rf "$out"
    (cd "$build_dir" && cpack -G ZIP -B "$out") >"$build_dir/package.log" 2>&1 ||
      { cat "$build_dir/package.log"; exit 1; }
    zip=$(ls "$out"/matchproof-*.zip)
    python3 - "$zip" "$out/unpacked" <<'PY'
import sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
names = archive.namelist()
wanted = ["bin/matchproof.dll", "bin/matchproof.exe", "lib/matchproof.lib", "lib/matchproof.def",
          "include/matchproof/matchproof.h", "include/matchproof/guids.h",
          "include/matchproof/version.h"]
# The archive has one top directory, named after the package.
top = names[0].split("/")[0]
missing = [w for w in wanted if f"{top}/{w}" not in names]
if missing:
    sys.exit(f"{sys.argv[1]} lacks {missing}; it holds {names}")
archive.extractall(sys.argv[2])
print(f"{sys.argv[1].rsplit('/', 1)[-1]}: {len(names)} files, {', '.join(wanted)} present")
PY
    # The packaged CLI runs beside its DLL, from the unpacked archive.
    exe=$(ls "$out"/unpacked/*/bin/matchproof.exe)
    result=$(wine "$exe" check luhn10 79927398713 </dev/null | tr -d '\r')
    [ "$result" = "$(printf '79927398713\tvalid\t0')" ] ||
      { echo "packaged matchproof.exe answered: $result"; exit 1; }
    echo "packaged matchproof.exe: $result"
    ;;

  prefix)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      mkdir -p "$WINEPREFIX"
      wine wineboot --init </dev/null >"$WINEPREFIX.log" 2>&1 || { cat "$WINEPREFIX.log"; exit 1; }
    fi
    wineserver --wait
    echo "prefix ready: $WINEPREFIX"
    ;;

  stop)
    wineserver --kill 2>/dev/null || true
    ;;

  exports)
    # With a module-definition file, the names it lists; without, the core's two functions.
    dll=$2
    names=$("$objdump" -p "$dll" |
      awk '/^\[Ordinal\/Name Pointer\] Table/ {table = 1; next}
           table && NF == 0 {table = 0}
           table {print $NF}' | sort)
    if [ $# -ge 3 ]; then
      expected=$(awk '/^EXPORTS/ {table = 1; next} table && NF {print $1}' "$3" | sort)
    else
      expected=$(printf '%s\n' getRegExValidatorsList validateRegularExperssion)
    fi
    if [ "$names" != "$expected" ]; then
      echo "export names of $dll:"
      echo "$names"
      exit 1
    fi
    echo "exports: $(echo $names)"
    ;;

  imports)
    shift
    status=0
    for file in "$@"; do
      dlls=$("$objdump" -p "$file" | awk '/DLL Name:/ {print $3}' | sort -u)
      [ -n "$dlls" ] || { echo "$file: no imports found"; status=1; }
      # KERNEL32 and the C run-time (msvcrt, or the universal CRT and its API sets); the tool
      # also takes HMAC-SHA-256 from the system's BCrypt.
      system='kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+'
      [ "$(basename "$file")" = matchproof.exe ] && system="$system|bcrypt"
      for dll in $dlls; do
        if ! echo "$dll" | grep -qi -E "^($system)\.dll\$"; then
          echo "$file imports $dll, which is not a system DLL"
          status=1
        fi
      done
      echo "$(basename "$file") imports: $(echo $dlls)"
    done
    exit $status
    ;;

  run)
    shift
    out=$(mktemp)
    status=0
    wine "$@" >"$out" 2>&1 || status=$?
    grep -v -e '^wine: ' "$out" | tr -d '\r'
    rm -f "$out"
    exit $status
    ;;

  cli)
    linux=$2 windows=$3
    failures=0
    # Runs one command line through both programs (standard input from the file given first) and
    # compares standard output (the Windows one with its CRs dropped) and the exit status.
    compare() {
      input=$1
      shift
      status_l=0 status_w=0
      out_l=$("$linux" "$@" <"$input" 2>/dev/null) || status_l=$?
      wine "$windows" "$@" <"$input" >"$scratch" 2>/dev/null || status_w=$?
      out_w=$(tr -d '\r' <"$scratch")
      if [ "$out_l" != "$out_w" ] || [ "$status_l" != "$status_w" ]; then
        echo "matchproof $*: Windows differs from Linux"
        echo "  Linux   (exit $status_l): $out_l"
        echo "  Windows (exit $status_w): $out_w"
        failures=$((failures + 1))
      else
        echo "matchproof $* (exit $status_w): same"
      fi
    }
    scratch=$(mktemp)
    lines=$(mktemp)
    printf '4111 1111 1111 1111\r\n79927398710\n\n5555-5555-5555-4444\n' >"$lines"
    # 0x1A ends a file read in text mode; standard input is read in binary mode, so it is a
    # byte of a line like any other, and so are a lone CR and a NUL.
    control=$(mktemp)
    printf '18\n\0329\r\n59\n1\r8\n4111111111111111\000x\n\03218' >"$control"
    compare /dev/null list
    compare /dev/null list --xml
    compare /dev/null check luhn10 '4111 1111 1111 1111' 79927398710
    compare /dev/null check '{d6e56390-59d0-4d06-8a27-9a729cb9a2ab}' 79927398713
    compare /dev/null check lrc '€€' 'ABC'
    compare /dev/null check --all 6221260000000000
    compare /dev/null check no-such-validator 1
    compare "$lines" check luhn10
    compare "$control" check luhn10
    compare "$control" check --all --format jsonl
    compare /dev/null check --format jsonl bsn 111222333 '1	8'
    compare /dev/null list --json
    # A word that begins with '/' is a candidate (or a stray argument), never a "/option".
    compare /dev/null check lrc '/all' '/ABC'
    compare /dev/null check --format jsonl luhn10 /18
    compare /dev/null list /json
    # The scanner, on standard input so that both read the same text: UTF-8 and UTF-16.
    sample=$(dirname "$0")/../../examples/sample.log
    utf16=$(mktemp)
    { printf '\377\376'; iconv -f UTF-8 -t UTF-16LE "$sample"; } >"$utf16"
    compare "$sample" scan --format jsonl -
    compare "$sample" scan --format human --all-matches --min-confidence low -
    compare "$utf16" scan --format jsonl --show-values -
    # Keyed fingerprints and hashes: HMAC-SHA-256 from BCrypt must give libcrypto's bytes.
    keys=$(mktemp -d)
    printf '0123456789abcdef0123456789abcdef' >"$keys/key"
    chmod 600 "$keys/key"
    here=$PWD
    cd "$keys"
    compare "$sample" scan --format sarif --key-file key -
    compare "$sample" scan --redact --redact-style hash --key-file key -
    cd "$here"
    rm -rf "$keys"
    rm -f "$lines" "$control" "$scratch" "$utf16"
    exit $((failures != 0))
    ;;

  *)
    echo "wine_test.sh: unknown command $1" >&2
    exit 2
    ;;
esac
