# SPDX-License-Identifier: Apache-2.0
# Install rules and packaging: the shared library, its public headers, the CLI, a CMake
# package (find_package(matchproof) -> matchproof::matchproof) and a pkg-config file.
# The static library and the tests stay in the build tree.
include(CMakePackageConfigHelpers)

set(MATCHPROOF_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/matchproof)

install(TARGETS matchproof EXPORT matchproofTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/matchproof/matchproof.h
              ${PROJECT_BINARY_DIR}/include/matchproof/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/matchproof)
# The scanner library (scan/) and its header, beside the core: matchproof::matchproof_scan.
install(TARGETS matchproof_scan EXPORT matchproofTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/matchproof/scan.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/matchproof)
if(TARGET matchproof_cli)
  install(TARGETS matchproof_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(WIN32)
  # Beside the import library, the module-definition file from which MSVC hosts make theirs.
  install(FILES ${PROJECT_SOURCE_DIR}/frame/matchproof.def
                ${PROJECT_SOURCE_DIR}/scan/matchproof_scan.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

install(EXPORT matchproofTargets NAMESPACE matchproof:: DESTINATION ${MATCHPROOF_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/matchproofConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/matchproofConfig.cmake
                              INSTALL_DESTINATION ${MATCHPROOF_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/matchproofConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/matchproofConfig.cmake
              ${PROJECT_BINARY_DIR}/matchproofConfigVersion.cmake
        DESTINATION ${MATCHPROOF_CMAKE_DIR})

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
install(FILES ${PROJECT_BINARY_DIR}/matchproof.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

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
set(CPACK_PACKAGE_CONTACT "matchproof developers <matchproof@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "A library with a C interface and a command-line tool that confirm candidate matches of\n"
    "sensitive-data patterns (card numbers, bank and securities identifiers, national ID,\n"
    "tax and health numbers, IPv4 addresses) by their check digits and structure.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)
