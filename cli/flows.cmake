# SPDX-License-Identifier: Apache-2.0
# The scan workflows: redaction, baselines, allow-lists, --fail-on and custom rules. A library of
# their own, linked into the CLI and tested without it. toml++ serves header-only (reached like
# CLI11 in a cross build); RE2 runs custom rules and allow-list patterns where it is found, and
# the Windows build, which has no RE2, reports rules as unsupported.
add_library(matchproof_cli_flows STATIC
    ${CMAKE_CURRENT_LIST_DIR}/allow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/baseline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fail_on.cpp
    ${CMAKE_CURRENT_LIST_DIR}/finding_policy.cpp
    ${CMAKE_CURRENT_LIST_DIR}/redact.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resolve.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/safe_write.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scan_flows.cpp)
target_include_directories(matchproof_cli_flows PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(matchproof_cli_flows PRIVATE TOML_HEADER_ONLY=1 TOML_ENABLE_FORMATTERS=0)
target_link_libraries(matchproof_cli_flows PUBLIC matchproof_cli_scan matchproof_scan_static matchproof_static
                                                  CLI11::CLI11
                                           PRIVATE matchproof_warnings utf8cpp)
if(CMAKE_CROSSCOMPILING)
  target_link_libraries(matchproof_cli_flows PRIVATE matchproof_toml)
else()
  find_path(MATCHPROOF_TOML_DIR toml++/toml.h)
  if(NOT MATCHPROOF_TOML_DIR)
    message(FATAL_ERROR "the CLI needs the toml++ headers (Debian: libtomlplusplus-dev)")
  endif()
  target_include_directories(matchproof_cli_flows SYSTEM PRIVATE ${MATCHPROOF_TOML_DIR})
endif()

option(MATCHPROOF_WITH_RE2 "Custom rules and allow-list patterns through RE2, where it is found" ON)
set(MATCHPROOF_HAVE_RE2 0)
if(MATCHPROOF_WITH_RE2 AND NOT CMAKE_CROSSCOMPILING)
  find_path(MATCHPROOF_RE2_INCLUDE re2/re2.h)
  find_library(MATCHPROOF_RE2_LIBRARY re2)
  if(MATCHPROOF_RE2_INCLUDE AND MATCHPROOF_RE2_LIBRARY)
    set(MATCHPROOF_HAVE_RE2 1)
    find_package(Threads REQUIRED)
    target_include_directories(matchproof_cli_flows SYSTEM PRIVATE ${MATCHPROOF_RE2_INCLUDE})
    target_link_libraries(matchproof_cli_flows PRIVATE ${MATCHPROOF_RE2_LIBRARY} Threads::Threads)
  else()
    message(STATUS "RE2 not found (Debian: libre2-dev): custom rules are left out of this build")
  endif()
endif()
target_compile_definitions(matchproof_cli_flows PUBLIC MATCHPROOF_HAVE_RE2=${MATCHPROOF_HAVE_RE2})
# For the tests of the command, which do not link this library.
set(MATCHPROOF_CLI_HAVE_RE2 ${MATCHPROOF_HAVE_RE2} CACHE INTERNAL "Custom rules are built in")
# GCC 12 at -O2 and above reports "literal" + std::string as an overlapping memcpy inside
# libstdc++ (GCC bug 105329, a false positive); the messages here are built that way throughout.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(matchproof_cli_flows PRIVATE -Wno-restrict)
endif()

# The scan command's hooks call into this library.
target_link_libraries(matchproof_cli PRIVATE matchproof_cli_flows)
