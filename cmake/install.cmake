# SPDX-License-Identifier: Apache-2.0
# Install rules and packaging: the shared library, its public headers, the CLI, a CMake
# package (find_package(matchproof) -> matchproof::matchproof) and a pkg-config file.
# The static library and the tests stay in the build tree.
include(CMakePackageConfigHelpers)

# Every file belongs to one component, and on Debian each component is one package, split as
# Debian splits a library:
#   libraries    libmatchproof0       the shared libraries (libmatchproof.so.0, and
#                                     libmatchproof_scan.so.0 where the scanner is built)
#   development  libmatchproof-dev    headers, the libraries' development links, the CMake
#                                     package and the pkg-config file
#   cli          matchproof           the tool and its manual page
#   python       python3-matchproof   the Python module (bindings/python installs into it)
# An install rule without a component belongs to development.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME development)
set(MATCHPROOF_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/matchproof)

set(matchproof_libraries matchproof)
set(matchproof_headers ${PROJECT_SOURCE_DIR}/include/matchproof/matchproof.h
                       ${PROJECT_SOURCE_DIR}/include/matchproof/guids.h
                       ${PROJECT_BINARY_DIR}/include/matchproof/version.h)
if(TARGET matchproof_scan)
  list(APPEND matchproof_libraries matchproof_scan)
  list(APPEND matchproof_headers ${PROJECT_SOURCE_DIR}/include/matchproof/scan.h)
endif()
install(TARGETS ${matchproof_libraries} EXPORT matchproofTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libraries
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries
                NAMELINK_COMPONENT development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${matchproof_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/matchproof
        COMPONENT development)
if(TARGET matchproof_cli)
  install(TARGETS matchproof_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
endif()
if(TARGET matchproof_man_page)
  install(FILES ${PROJECT_BINARY_DIR}/matchproof.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT cli)
endif()
if(TARGET matchproof_completions)
  # Where bash-completion, Debian's zsh and fish look for completions that packages install.
  install(FILES ${PROJECT_BINARY_DIR}/completions/matchproof.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME matchproof
          COMPONENT cli)
  install(FILES ${PROJECT_BINARY_DIR}/completions/_matchproof
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT cli)
  install(FILES ${PROJECT_BINARY_DIR}/completions/matchproof.fish
          DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT cli)
endif()
if(WIN32)
  # Beside the import library, the module-definition file from which MSVC hosts make theirs.
  set(matchproof_def_files ${PROJECT_SOURCE_DIR}/frame/matchproof.def)
  if(TARGET matchproof_scan)
    list(APPEND matchproof_def_files ${PROJECT_SOURCE_DIR}/scan/matchproof_scan.def)
  endif()
  install(FILES ${matchproof_def_files} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()

install(EXPORT matchproofTargets NAMESPACE matchproof:: DESTINATION ${MATCHPROOF_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/matchproofConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/matchproofConfig.cmake
                              INSTALL_DESTINATION ${MATCHPROOF_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/matchproofConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/matchproofConfig.cmake
              ${PROJECT_BINARY_DIR}/matchproofConfigVersion.cmake
        DESTINATION ${MATCHPROOF_CMAKE_DIR} COMPONENT development)

# By default the pkg-config file locates the prefix from its own place, so the installed tree
# can be moved (cmake --install --prefix DIR). A build for a fixed system prefix (the Debian
# package) writes the prefix itself, so that pkg-config can drop the system directories.
option(MATCHPROOF_PKGCONFIG_RELOCATABLE "Write matchproof.pc relative to its own location" ON)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  message(FATAL_ERROR "matchproof.pc needs CMAKE_INSTALL_LIBDIR and _INCLUDEDIR relative")
endif()
if(MATCHPROOF_PKGCONFIG_RELOCATABLE)
  file(RELATIVE_PATH up "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" up "${up}")
  set(MATCHPROOF_PC_PREFIX "\${pcfiledir}/${up}")
else()
  set(MATCHPROOF_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/matchproof.pc.in ${PROJECT_BINARY_DIR}/matchproof.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/matchproof.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)

# Each Debian package's /usr/share/doc/PACKAGE: the machine-readable copyright file and the
# Debian changelog, compressed without name or time stamp. The changelog's version is the
# project's, with the package revision MATCHPROOF_DEBIAN_RELEASE.
set(MATCHPROOF_DEBIAN_RELEASE 1 CACHE STRING "Revision of the Debian packages")
set(matchproof_debian_dir ${PROJECT_BINARY_DIR}/debian)
file(READ ${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in changelog)
string(REGEX REPLACE "^(#[^\n]*\n)+" "" changelog "${changelog}")
string(REPLACE "@VERSION@" "${PROJECT_VERSION}" changelog "${changelog}")
string(REPLACE "@DEBIAN_RELEASE@" "${MATCHPROOF_DEBIAN_RELEASE}" changelog "${changelog}")
file(MAKE_DIRECTORY ${matchproof_debian_dir})
file(CONFIGURE OUTPUT ${matchproof_debian_dir}/changelog.Debian CONTENT "${changelog}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in)

# matchproof_debian_docs(COMPONENT PACKAGE): the copyright file and the changelog of one
# package, installed by its component.
function(matchproof_debian_docs component package)
  if(WIN32)
    return()
  endif()
  find_program(MATCHPROOF_GZIP gzip REQUIRED)
  set(gz ${matchproof_debian_dir}/changelog.Debian.gz)
  if(NOT EXISTS ${gz} OR ${matchproof_debian_dir}/changelog.Debian IS_NEWER_THAN ${gz})
    execute_process(COMMAND ${MATCHPROOF_GZIP} -9nkf ${matchproof_debian_dir}/changelog.Debian
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip of the Debian changelog failed: ${status}")
    endif()
  endif()
  # Only the packages get these (a component's own install, as CPack makes it), not a
  # `cmake --install` into a prefix.
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${gz}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component}
          EXCLUDE_FROM_ALL)
  # The packages are built outside Debian's archive, so their first changelog entry closes
  # no "intent to package" bug; the override says so to lintian.
  file(WRITE ${matchproof_debian_dir}/${package}.lintian-overrides
       "# Built outside the Debian archive: there is no ITP bug for the first entry to close.\n"
       "${package}: initial-upload-closes-no-bugs\n")
  install(FILES ${matchproof_debian_dir}/${package}.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${package}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()

# The Python package (component python): pure Python, installed where the prefix's python3
# looks, decided when it is installed (the prefix of `cmake --install --prefix P` and of the
# Debian package is known only then): Debian's dist-packages for /usr
# (/usr/lib/python3/dist-packages), else lib/python3.X/site-packages
# (~/.local/lib/python3.11/site-packages is the user's own). MATCHPROOF_PYTHON_INSTALL_DIR
# fixes the folder instead. Beside its version, the package is told where the prefix's
# libraries are (_location.py).
find_package(Python3 COMPONENTS Interpreter)
set(MATCHPROOF_PYTHON_INSTALL_DIR ""
    CACHE STRING "Directory, relative to the prefix, of the Python package (empty: as the prefix's python3 looks)")
if(Python3_FOUND)
  set(matchproof_site_packages lib/python${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}/site-packages)
else()
  set(matchproof_site_packages lib/python3/site-packages)
endif()
configure_file(${PROJECT_SOURCE_DIR}/bindings/python/matchproof/_version.py.in
               ${PROJECT_BINARY_DIR}/python/matchproof/_version.py @ONLY)
install(CODE "
  if(NOT \"${MATCHPROOF_PYTHON_INSTALL_DIR}\" STREQUAL \"\")
    set(MATCHPROOF_PYTHON_DIR \"${MATCHPROOF_PYTHON_INSTALL_DIR}\")
  elseif(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(MATCHPROOF_PYTHON_DIR lib/python3/dist-packages)
  else()
    set(MATCHPROOF_PYTHON_DIR ${matchproof_site_packages})
  endif()
  file(RELATIVE_PATH matchproof_library_dir
       \"\${CMAKE_INSTALL_PREFIX}/\${MATCHPROOF_PYTHON_DIR}/matchproof\"
       \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}\")
  file(WRITE \"${PROJECT_BINARY_DIR}/python/matchproof/_location.py\"
       \"# SPDX-License-Identifier: Apache-2.0\\n\"
       \"# Written by the install: where the libraries are, from this package's folder.\\n\"
       \"LIBRARY_DIR = \\\"\${matchproof_library_dir}\\\"\\n\")
" COMPONENT python)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/bindings/python/matchproof
        DESTINATION \${MATCHPROOF_PYTHON_DIR} COMPONENT python
        FILES_MATCHING PATTERN "*.py" PATTERN "py.typed"
        PATTERN "_version.py" EXCLUDE PATTERN "__pycache__" EXCLUDE)
install(FILES ${PROJECT_BINARY_DIR}/python/matchproof/_version.py
              ${PROJECT_BINARY_DIR}/python/matchproof/_location.py
        DESTINATION \${MATCHPROOF_PYTHON_DIR}/matchproof COMPONENT python)

# Packages: a Debian package on Linux, a zip archive on Windows. MATCHPROOF_PACKAGE_GENERATOR
# picks others (any CPack generator list); cpack -G overrides it for one run.
if(WIN32)
  set(matchproof_default_generator ZIP)
else()
  set(matchproof_default_generator DEB)
endif()
set(MATCHPROOF_PACKAGE_GENERATOR ${matchproof_default_generator}
    CACHE STRING "CPack generators of the package target")
set(CPACK_GENERATOR ${MATCHPROOF_PACKAGE_GENERATOR})
set(CPACK_PACKAGE_NAME matchproof)
set(CPACK_PACKAGE_VENDOR "matchproof developers")
set(CPACK_PACKAGE_CONTACT "matchproof developers <matchproof@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/debian/cpack_options.cmake)
set(CPACK_PACKAGE_DESCRIPTION
    "A library with a C interface and a command-line tool that confirm candidate matches of\n"
    "sensitive-data patterns (card numbers, bank and securities identifiers, national ID,\n"
    "tax and health numbers, IPv4 addresses) by their check digits and structure.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)

# Debian: one package per component, named and described as Debian names a library's
# packages, each with its copyright file and changelog, and dependencies between them at the
# exact version.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${MATCHPROOF_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs file for each package with a shared library (libmatchproof0).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/matchproof")
set(matchproof_deb_version "${PROJECT_VERSION}-${MATCHPROOF_DEBIAN_RELEASE}")
# Each package's description: its synopsis, then the same first paragraph, then its own.
# CPack indents the lines by one space and turns the empty line into " .".
string(CONCAT matchproof_about
       "matchproof confirms candidate matches of sensitive-data patterns (card\n"
       "numbers, bank and securities identifiers, national ID, tax and health\n"
       "numbers, IPv4 addresses) by their check digits and structure.\n"
       "\n")

set(CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME libmatchproof0)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
if(MATCHPROOF_PACKAGE_GENERATOR MATCHES "DEB")
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/drop_ldconfig_scripts.cmake)
endif()
string(CONCAT CPACK_DEBIAN_LIBRARIES_DESCRIPTION
       "library that confirms sensitive-data matches by their check digits\n"
       "${matchproof_about}"
       "This package holds the shared libraries: libmatchproof, with its C\n"
       "interface of two functions, and the scanner library where it is built.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libmatchproof-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libmatchproof0 (= ${matchproof_deb_version})")
string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
       "development files of the matchproof library\n"
       "${matchproof_about}"
       "This package holds the C headers, the development links of the\n"
       "libraries, the CMake package (find_package(matchproof)) and the\n"
       "pkg-config file.")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME matchproof)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION utils)
string(CONCAT CPACK_DEBIAN_CLI_DESCRIPTION
       "command-line tool that confirms sensitive-data matches\n"
       "${matchproof_about}"
       "This package holds the matchproof tool, which lists the validators and\n"
       "checks candidates from its arguments or standard input, writing text or\n"
       "JSON lines.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-matchproof)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, libmatchproof0 (= ${matchproof_deb_version})")
# matchproof.dask, and `matchproof scan --dask`, need Dask and pandas.
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-distributed, python3-pandas")
string(CONCAT CPACK_DEBIAN_PYTHON_DESCRIPTION
       "Python module of the matchproof library\n"
       "${matchproof_about}"
       "This package holds the Python 3 module, which calls the shared libraries\n"
       "through ctypes: validation, scanning, masking and redaction, and\n"
       "matchproof.dask, which scans many files across a Dask cluster.")

matchproof_debian_docs(libraries libmatchproof0)
matchproof_debian_docs(development libmatchproof-dev)
if(TARGET matchproof_cli)
  matchproof_debian_docs(cli matchproof)
endif()
matchproof_debian_docs(python python3-matchproof)

include(CPack)
