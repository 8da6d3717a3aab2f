#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds and runs one downstream consumer of matchproof: run.sh MODE.
#
#   install           installs the build tree into $WORK/prefix (the fixture of the others)
#   find-package      the README's find_package project against that prefix
#   pkg-config        the README's pkg-config build against that prefix
#   add-subdirectory  the README's add_subdirectory project, with this source tree inside
#   version           the version of the header, CLI, CMake package and pkg-config file
#   debian-package    the Debian packages: metadata and contents of each
#   debian-snippet    scripts/check-deb runs exactly the README's Debian commands
#
# The environment gives SOURCE_DIR, BUILD_DIR, WORK (this mode's scratch space), CMAKE,
# CPACK, CC and VERSION (the project's version number). The README blocks, extracted by the
# build, are in $WORK/readme.
set -eu
mode=$1
prefix=$WORK/prefix
readme=$WORK/readme

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The host example prints the catalogue's size and a verdict; the size must be that of the
# catalogue the installed tool prints (its own copy of the library, linked statically).
check_host_output() {
  output=$1
  echo "$output"
  catalogue=$(LC_ALL=C.UTF-8 "$prefix/bin/matchproof" list --xml | tr -d '\n' | LC_ALL=C.UTF-8 wc -m)
  [ "$catalogue" -gt 0 ] || fail "the installed tool printed no catalogue"
  expected=$(printf 'catalogue: %s characters\n4111 1111 1111 1111 is valid' "$catalogue")
  [ "$output" = "$expected" ] || fail "expected:
$expected"
}

configure_and_build() {
  source=$1 build=$2
  shift 2
  "$CMAKE" -S "$source" -B "$build" -DCMAKE_C_COMPILER="$CC" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release "$@"
  "$CMAKE" --build "$build" --parallel 4
}

case $mode in
install)
  rm -rf "$prefix"
  "$CMAKE" --install "$BUILD_DIR" --prefix "$prefix"
  library=$(find "$prefix" -name 'libmatchproof.so.*.*.*')
  [ "$library" = "$prefix/lib/libmatchproof.so.$VERSION" ] || fail "library installed as '$library'"
  soname=$(objdump -p "$library" | awk '$1 == "SONAME" {print $2}')
  [ "$soname" = "libmatchproof.so.${VERSION%%.*}" ] || fail "SONAME is '$soname'"
  [ "$(readlink "$prefix/lib/libmatchproof.so")" = "$soname" ] || fail "no development link"
  [ -z "$(find "$prefix" -name '*.a')" ] || fail "a static library was installed"
  [ -s "$prefix/share/man/man1/matchproof.1.gz" ] || fail "no manual page"
  [ ! -e "$prefix/share/doc" ] && [ ! -e "$prefix/share/lintian" ] ||
    fail "the Debian packages' own files were installed"
  ;;
find-package)
  rm -rf "$WORK/find-package" && mkdir -p "$WORK/find-package"
  cp "$readme/find-package.cmake" "$WORK/find-package/CMakeLists.txt"
  cp "$readme/host.c" "$WORK/find-package/"
  configure_and_build "$WORK/find-package" "$WORK/find-package/build"
  check_host_output "$("$WORK/find-package/build/host")"
  ;;
pkg-config)
  rm -rf "$WORK/pkg-config" && mkdir -p "$WORK/pkg-config"
  cp "$readme/host.c" "$WORK/pkg-config/"
  cd "$WORK/pkg-config"
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig" LD_LIBRARY_PATH="$prefix/lib"
  check_host_output "$(sh "$readme/pkg-config.sh")"
  ;;
add-subdirectory)
  rm -rf "$WORK/add-subdirectory" && mkdir -p "$WORK/add-subdirectory"
  cp "$readme/add-subdirectory.cmake" "$WORK/add-subdirectory/CMakeLists.txt"
  cp "$readme/host.c" "$WORK/add-subdirectory/"
  ln -s "$SOURCE_DIR" "$WORK/add-subdirectory/matchproof"
  build=$WORK/add-subdirectory/build
  configure_and_build "$WORK/add-subdirectory" "$build"
  # A sub-project builds no tests and installs nothing of its own.
  [ ! -e "$build/matchproof/tests" ] || fail "the tests were configured in a sub-project"
  "$CMAKE" --install "$build" --prefix "$WORK/add-subdirectory/installed"
  [ -z "$(find "$WORK/add-subdirectory/installed" -type f 2>/dev/null)" ] ||
    fail "a sub-project installed files"
  # The installed tool of the install fixture serves as the catalogue's reference here too.
  check_host_output "$("$build/host")"
  ;;
version)
  rm -rf "$WORK/version"
  configure_and_build "$SOURCE_DIR/tests/consumers/version" "$WORK/version" \
    -DEXPECTED_VERSION="$VERSION"
  [ "$("$WORK/version/version_check")" = "$VERSION $VERSION" ] || fail "header version"
  [ "$("$prefix/bin/matchproof" --version)" = "matchproof $VERSION" ] || fail "CLI version"
  pc=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --modversion matchproof)
  [ "$pc" = "$VERSION" ] || fail "pkg-config version '$pc'"
  echo "version $VERSION everywhere"
  ;;
debian-package)
  rm -rf "$WORK/debian"
  "$CPACK" --config "$BUILD_DIR/CPackConfig.cmake" -G DEB -B "$WORK/debian"
  arch=$(dpkg --print-architecture)
  lib='\./usr/lib/([^/]+/)?'
  # has PACKAGE PATTERN...: the package holds a file matching each pattern.
  has() {
    contents=$(dpkg-deb -c "$1" | awk '{print $6}')
    shift
    for file in "$@"; do
      echo "$contents" | grep -Eqx "$file" || fail "the package lacks $file"
    done
  }
  for name in libmatchproof0 libmatchproof-dev matchproof; do
    package=$WORK/debian/${name}_${VERSION}-1_$arch.deb
    [ -f "$package" ] || fail "no package $package; built: $(ls "$WORK/debian")"
    [ "$(dpkg-deb -f "$package" Package)" = "$name" ] || fail "package name in $package"
    [ "$(dpkg-deb -f "$package" Version)" = "$VERSION-1" ] || fail "version of $package"
    has "$package" "\./usr/share/doc/$name/copyright" \
      "\./usr/share/doc/$name/changelog\.Debian\.gz"
    echo "$package"
  done
  libs=$WORK/debian/libmatchproof0_${VERSION}-1_$arch.deb
  dev=$WORK/debian/libmatchproof-dev_${VERSION}-1_$arch.deb
  cli=$WORK/debian/matchproof_${VERSION}-1_$arch.deb
  has "$libs" "${lib}libmatchproof\.so\.$VERSION" "${lib}libmatchproof\.so\.${VERSION%%.*}"
  has "$dev" '\./usr/include/matchproof/matchproof\.h' '\./usr/include/matchproof/guids\.h' \
    '\./usr/include/matchproof/version\.h' "${lib}libmatchproof\.so" \
    "${lib}cmake/matchproof/matchproofConfig\.cmake" "${lib}pkgconfig/matchproof\.pc"
  has "$cli" '\./usr/bin/matchproof' '\./usr/share/man/man1/matchproof\.1\.gz'
  # Each file in exactly one package: the library only in libmatchproof0, the tool only in
  # matchproof.
  for other in "$dev" "$cli"; do
    ! dpkg-deb -c "$other" | awk '{print $6}' | grep -q 'libmatchproof\.so\.' ||
      fail "the library in $other"
  done
  ! dpkg-deb -c "$cli" | grep -q '/include/' || fail "headers in the tool's package"
  # The library package: shared-library dependencies, a shlibs file, the ldconfig trigger and
  # no maintainer scripts; the others depend on it at this exact version.
  dpkg-deb -f "$libs" Depends | grep -q 'libc6' || fail "no shared-library dependencies"
  control=$WORK/debian/control
  rm -rf "$control" && dpkg-deb -e "$libs" "$control"
  grep -qx "libmatchproof ${VERSION%%.*} libmatchproof0 (= $VERSION-1)" "$control/shlibs" ||
    fail "shlibs: $(cat "$control/shlibs")"
  grep -qx 'activate-noawait ldconfig' "$control/triggers" || fail "no ldconfig trigger"
  [ ! -e "$control/postinst" ] && [ ! -e "$control/postrm" ] || fail "maintainer scripts"
  [ "$(dpkg-deb -f "$dev" Depends)" = "libmatchproof0 (= $VERSION-1)" ] ||
    fail "libmatchproof-dev depends on '$(dpkg-deb -f "$dev" Depends)'"
  # The copyright file is machine-readable, Apache-2.0.
  dpkg-deb --fsys-tarfile "$libs" | tar -xO ./usr/share/doc/libmatchproof0/copyright |
    grep -q '^License: Apache-2.0$' || fail "copyright"
  # The Python package: architecture-independent, the module where Debian's python3 looks,
  # working on the libraries of libmatchproof0 (both unpacked into a scratch root).
  py=$WORK/debian/python3-matchproof_${VERSION}-1_all.deb
  [ -f "$py" ] || fail "no package $py; built: $(ls "$WORK/debian")"
  [ "$(dpkg-deb -f "$py" Architecture)" = all ] || fail "python3-matchproof is not Architecture: all"
  dpkg-deb -f "$py" Depends | grep -q "libmatchproof0 (= $VERSION-1)" || fail "python3-matchproof depends on '$(dpkg-deb -f "$py" Depends)'"
  site='\./usr/lib/python3/dist-packages/matchproof'
  has "$py" "$site/__init__\.py" "$site/_version\.py" "$site/py\.typed" "$site/dask/__main__\.py" \
    '\./usr/share/doc/python3-matchproof/copyright'
  ! dpkg-deb -c "$py" | grep -q '\.so' || fail "a shared library in python3-matchproof"
  root=$WORK/debian/root
  rm -rf "$root" && dpkg-deb -x "$libs" "$root" && dpkg-deb -x "$py" "$root"
  libdir=$(dirname "$(find "$root" -name 'libmatchproof_scan.so.*' | head -n 1)")
  [ -d "$libdir" ] || fail "no libmatchproof_scan in libmatchproof0"
  probe='import matchproof; print(matchproof.__version__, matchproof.scan_library_path(), [f.validator for f in matchproof.scan("card 4556 7375 8689 9855")])'
  out=$(cd "$WORK" && env -u MATCHPROOF_LIBRARY -u MATCHPROOF_SCAN_LIBRARY \
    PYTHONPATH="$root/usr/lib/python3/dist-packages" LD_LIBRARY_PATH="$libdir" /usr/bin/python3 -c "$probe") ||
    fail "the packaged module does not run"
  # The library comes from the packaged prefix (found beside the module's install folder) or
  # the library path; either way the packaged one.
  case $out in
    "$VERSION libmatchproof_scan.so.${VERSION%%.*} ['luhn10']" | \
      "$VERSION $libdir/libmatchproof_scan.so.${VERSION%%.*} ['luhn10']") ;;
    *) fail "packaged module: $out" ;;
  esac
  ;;
debian-snippet)
  script=$SOURCE_DIR/scripts/check-deb
  commands=$(sed -n '/^# README begin$/,/^# README end$/p' "$script" | sed '1d;$d')
  [ "$commands" = "$(cat "$readme/debian.sh")" ] || fail "$script differs from the README"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
