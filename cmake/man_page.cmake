# SPDX-License-Identifier: Apache-2.0
# Writes the manual page of the tool, as the tool itself makes it from its help texts, and
# compresses it as Debian wants (gzip -9n: no name, no time stamp).
#   cmake -DCLI=path/to/matchproof -DGZIP=path/to/gzip -DOUTPUT=dir/matchproof.1 -P man_page.cmake
execute_process(COMMAND ${CLI} help --man OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "'${CLI} help --man' failed: ${status}")
endif()
execute_process(COMMAND ${GZIP} -9nf ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip of ${OUTPUT} failed: ${status}")
endif()
