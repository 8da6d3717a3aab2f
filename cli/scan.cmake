# SPDX-License-Identifier: Apache-2.0
# `matchproof scan`: its parts as a library of their own, which the tests use too, and the
# command itself. nlohmann-json is found by cli/CMakeLists.txt, which includes this file.
add_library(matchproof_cli_scan STATIC
    ${CMAKE_CURRENT_LIST_DIR}/fingerprint.cpp
    ${CMAKE_CURRENT_LIST_DIR}/glob.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ignore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/input_source.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mapped_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/output.cpp
    ${CMAKE_CURRENT_LIST_DIR}/report.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hmac.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_position.cpp
    ${CMAKE_CURRENT_LIST_DIR}/walk.cpp)
target_include_directories(matchproof_cli_scan PUBLIC ${PROJECT_SOURCE_DIR}
                                                      ${MATCHPROOF_INCLUDE_DIRS})
# output.cpp (the tool's escaping of echoed text) is the command's too; the tests that link
# this library alone need it here.
target_link_libraries(matchproof_cli_scan PUBLIC nlohmann_json::nlohmann_json
                                          PRIVATE utf8cpp matchproof_warnings)
# HMAC-SHA-256 (cli/hmac.cpp) from the system: BCrypt on Windows, OpenSSL's libcrypto elsewhere.
if(WIN32)
  target_link_libraries(matchproof_cli_scan PRIVATE bcrypt)
else()
  find_package(OpenSSL 1.1 REQUIRED COMPONENTS Crypto)
  target_link_libraries(matchproof_cli_scan PRIVATE OpenSSL::Crypto)
endif()

# The command itself, with the scanner library.
target_sources(matchproof_cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/dask_hook.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/scan_command.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/scan_engine.cpp)
find_package(Threads REQUIRED)
target_link_libraries(matchproof_cli PRIVATE matchproof_cli_scan matchproof_scan_static
                                             Threads::Threads)
