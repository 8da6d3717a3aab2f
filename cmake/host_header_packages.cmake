# SPDX-License-Identifier: Apache-2.0
# CLI11, utfcpp and nlohmann-json for a cross build. All three are header-only, so the build machine's copies serve
# any target; but their directory, /usr/include, also holds the build machine's C library
# headers, which must never reach the cross compiler. Each package is therefore reached through
# its own directory alone: utfcpp's is self-contained, and CLI11's and nlohmann-json's are
# linked into a staging directory so that <CLI/CLI.hpp> and <nlohmann/json.hpp> resolve and
# nothing else does.
find_path(MATCHPROOF_CLI11_DIR CLI/CLI.hpp PATHS /usr/include /usr/local/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(MATCHPROOF_UTF8CPP_DIR utf8.h PATHS /usr/include/utf8cpp /usr/local/include/utf8cpp
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(MATCHPROOF_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include /usr/local/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT MATCHPROOF_CLI11_DIR OR NOT MATCHPROOF_UTF8CPP_DIR OR NOT MATCHPROOF_NLOHMANN_JSON_DIR)
  message(FATAL_ERROR "the CLI needs the CLI11, utfcpp and nlohmann-json headers (Debian: "
                      "libcli11-dev libutfcpp-dev nlohmann-json3-dev), or configure with "
                      "-DMATCHPROOF_BUILD_CLI=OFF")
endif()

set(staging ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${staging})
file(CREATE_LINK ${MATCHPROOF_CLI11_DIR}/CLI ${staging}/CLI SYMBOLIC)
file(CREATE_LINK ${MATCHPROOF_NLOHMANN_JSON_DIR}/nlohmann ${staging}/nlohmann SYMBOLIC)

add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${staging})
add_library(utf8cpp INTERFACE IMPORTED)
set_target_properties(utf8cpp PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${MATCHPROOF_UTF8CPP_DIR})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                      INTERFACE_INCLUDE_DIRECTORIES ${staging})

# toml++, header-only, for the scan workflows; through its own staging directory for the same
# reason.
find_path(MATCHPROOF_TOML_HOST_DIR toml++/toml.h PATHS /usr/include /usr/local/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT MATCHPROOF_TOML_HOST_DIR)
  message(FATAL_ERROR "the CLI needs the toml++ headers (Debian: libtomlplusplus-dev)")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/host-headers-toml)
file(CREATE_LINK ${MATCHPROOF_TOML_HOST_DIR}/toml++ ${CMAKE_BINARY_DIR}/host-headers-toml/toml++
     SYMBOLIC)
add_library(matchproof_toml INTERFACE IMPORTED)
set_target_properties(matchproof_toml PROPERTIES
                      INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/host-headers-toml)
