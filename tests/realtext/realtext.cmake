# SPDX-License-Identifier: Apache-2.0
# The real-text table: lines of Debian's text and of python-stdnum's tests, each with what the
# scanner must report on it. Rows marked fails-today are counted, not failed; see lines.tsv.
if(TARGET matchproof_cli)
  add_test(NAME realtext_lines
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_lines.py
                   $<TARGET_FILE:matchproof_cli> ${CMAKE_CURRENT_LIST_DIR}/lines.tsv)
endif()
# The same rows through the command: the filter options move no finding's level or score.
if(TARGET matchproof_cli)
  add_test(NAME realtext_confidence
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_confidence.py
                   $<TARGET_FILE:matchproof_cli> ${CMAKE_CURRENT_LIST_DIR}/lines.tsv)
endif()
