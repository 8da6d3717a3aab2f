# SPDX-License-Identifier: Apache-2.0
# Tests of `matchproof scan`: its parts, and the command run as a user runs it.
if(TARGET matchproof_cli_scan)
  add_executable(matchproof_scan_cli_unit_tests ${CMAKE_CURRENT_LIST_DIR}/scan_cli_units_test.cpp)
  target_link_libraries(matchproof_scan_cli_unit_tests PRIVATE matchproof_cli_scan
                        matchproof_warnings GTest::gtest_main)
  gtest_discover_tests(matchproof_scan_cli_unit_tests DISCOVERY_TIMEOUT 60)
endif()
