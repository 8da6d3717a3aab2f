# SPDX-License-Identifier: Apache-2.0
# Tests of `matchproof scan`: its parts, and the command run as a user runs it.
if(TARGET matchproof_cli_scan)
  add_executable(matchproof_scan_cli_unit_tests ${CMAKE_CURRENT_LIST_DIR}/scan_cli_units_test.cpp
                                                ${CMAKE_CURRENT_LIST_DIR}/ignore_test.cpp
                                                ${CMAKE_CURRENT_LIST_DIR}/walk_test.cpp)
  target_link_libraries(matchproof_scan_cli_unit_tests PRIVATE matchproof_cli_scan
                        matchproof_warnings GTest::gtest_main)
  gtest_discover_tests(matchproof_scan_cli_unit_tests DISCOVERY_TIMEOUT 60)
endif()

if(TARGET matchproof_cli AND TARGET matchproof_scan_static)
  find_package(nlohmann_json 3 REQUIRED)
  add_executable(matchproof_scan_cli_tests ${CMAKE_CURRENT_LIST_DIR}/scan_cli_test.cpp)
  target_compile_definitions(matchproof_scan_cli_tests PRIVATE
      MATCHPROOF_CLI="$<TARGET_FILE:matchproof_cli>"
      MATCHPROOF_SAMPLE="${PROJECT_SOURCE_DIR}/examples/sample.log")
  target_link_libraries(matchproof_scan_cli_tests PRIVATE matchproof_warnings
                        nlohmann_json::nlohmann_json GTest::gtest_main)
  add_dependencies(matchproof_scan_cli_tests matchproof_cli)
  # Every one of them runs the threaded scan, so they also run under ThreadSanitizer.
  gtest_discover_tests(matchproof_scan_cli_tests DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS concurrency)

  # The SARIF output checked against the SARIF 2.1.0 schema, its fingerprints and its rules.
  add_test(NAME scan_sarif_schema
           COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_sarif.py $<TARGET_FILE:matchproof_cli>
                   ${CMAKE_CURRENT_LIST_DIR}/sarif-schema-2.1.0.json
                   ${PROJECT_SOURCE_DIR}/examples/sample.log)
endif()

# The scan workflows run as a user runs them (redaction, baselines, allow files, --fail-on,
# custom rules).
if(TARGET matchproof_cli AND TARGET matchproof_cli_flows)
  add_executable(matchproof_scan_flows_cli_tests ${CMAKE_CURRENT_LIST_DIR}/scan_flows_cli_test.cpp)
  target_compile_definitions(matchproof_scan_flows_cli_tests PRIVATE
      MATCHPROOF_CLI="$<TARGET_FILE:matchproof_cli>"
      MATCHPROOF_SAMPLE="${PROJECT_SOURCE_DIR}/examples/sample.log"
      MATCHPROOF_HAVE_RE2=${MATCHPROOF_CLI_HAVE_RE2})
  target_link_libraries(matchproof_scan_flows_cli_tests PRIVATE matchproof_warnings
                        nlohmann_json::nlohmann_json GTest::gtest_main)
  add_dependencies(matchproof_scan_flows_cli_tests matchproof_cli)
  # Redaction is checked byte for byte on every corpus that the benchmarks generate.
  if(MATCHPROOF_BUILD_BENCHMARKS)
    target_compile_definitions(matchproof_scan_flows_cli_tests PRIVATE
        MATCHPROOF_SCAN_CORPUS="$<TARGET_FILE:matchproof_scan_corpus>")
    add_dependencies(matchproof_scan_flows_cli_tests matchproof_scan_corpus)
  endif()
  # Labelled concurrency so that the tsan preset runs them too: redaction runs on -j workers.
  gtest_discover_tests(matchproof_scan_flows_cli_tests DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS concurrency)
endif()

if(TARGET matchproof_cli AND TARGET matchproof_scan_static)
  add_test(NAME readme_scan_example
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/readme_scan.sh $<TARGET_FILE:matchproof_cli>
                   ${PROJECT_SOURCE_DIR})
  # The repository's hook, run by the pre-commit framework (skipped where it is not installed).
  add_test(NAME pre_commit_hook
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/pre_commit_hook.sh $<TARGET_FILE:matchproof_cli>
                   ${PROJECT_SOURCE_DIR})
  set_tests_properties(pre_commit_hook PROPERTIES SKIP_RETURN_CODE 77)
  add_test(NAME help_and_completions
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/help_output.sh $<TARGET_FILE:matchproof_cli>)
endif()
