# SPDX-License-Identifier: Apache-2.0
# `matchproof scan`: its sources as a library of their own (the tests use it too) and
# nlohmann-json, header-only, reached like CLI11 in a cross build.
if(CMAKE_CROSSCOMPILING)
  find_path(MATCHPROOF_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include /usr/local/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT MATCHPROOF_NLOHMANN_JSON_DIR)
    message(FATAL_ERROR "the CLI needs the nlohmann-json headers (Debian: nlohmann-json3-dev), "
                        "or configure with -DMATCHPROOF_BUILD_CLI=OFF")
  endif()
  set(staging ${CMAKE_BINARY_DIR}/host-headers)
  file(MAKE_DIRECTORY ${staging})
  file(CREATE_LINK ${MATCHPROOF_NLOHMANN_JSON_DIR}/nlohmann ${staging}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                        INTERFACE_INCLUDE_DIRECTORIES ${staging})
else()
  find_package(nlohmann_json 3 REQUIRED)
endif()

add_library(matchproof_cli_scan STATIC
    ${CMAKE_CURRENT_LIST_DIR}/fingerprint.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mapped_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/report.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sha256.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_position.cpp
    ${CMAKE_CURRENT_LIST_DIR}/walk.cpp)
target_include_directories(matchproof_cli_scan PUBLIC ${PROJECT_SOURCE_DIR}
                                                      ${MATCHPROOF_INCLUDE_DIRS})
target_link_libraries(matchproof_cli_scan PUBLIC nlohmann_json::nlohmann_json
                                          PRIVATE matchproof_warnings)

# The command itself, with the scanner library.
target_sources(matchproof_cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/scan_command.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/scan_engine.cpp)
find_package(Threads REQUIRED)
target_link_libraries(matchproof_cli PRIVATE matchproof_cli_scan matchproof_scan_static
                                             Threads::Threads)
