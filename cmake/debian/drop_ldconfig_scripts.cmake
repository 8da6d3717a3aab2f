# SPDX-License-Identifier: Apache-2.0
# Run by cpack after it built the packages (CPACK_POST_BUILD_SCRIPTS). For a package with a
# shared library CPack writes postinst and postrm scripts that only call ldconfig; the
# library package's "activate-noawait ldconfig" trigger does that job, and Debian asks for
# the trigger instead of the scripts. The scripts are dropped and the package rebuilt.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "/libmatchproof0_[^/]*\\.deb$")
    continue()
  endif()
  set(root ${CPACK_TOPLEVEL_DIRECTORY}/libmatchproof0-root)
  file(REMOVE_RECURSE ${root})
  execute_process(COMMAND dpkg-deb --raw-extract ${package} ${root} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not unpack ${package}")
  endif()
  foreach(script postinst postrm)
    if(EXISTS ${root}/DEBIAN/${script})
      file(STRINGS ${root}/DEBIAN/${script} lines REGEX "^[^#]")
      # Only scripts that do nothing but call ldconfig go.
      list(FILTER lines EXCLUDE REGEX "^[ \t]*(set -e|ldconfig|if .*then|fi|exit 0)?[ \t]*$")
      if(lines)
        message(FATAL_ERROR "${package}: ${script} does more than call ldconfig: ${lines}")
      endif()
      file(REMOVE ${root}/DEBIAN/${script})
    endif()
  endforeach()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build ${root} ${package}
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not rebuild ${package}")
  endif()
  file(REMOVE_RECURSE ${root})
endforeach()
