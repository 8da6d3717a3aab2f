# SPDX-License-Identifier: Apache-2.0
# matchproof_find_python(VARIABLE DOC IMPORTS): sets the cache variable VARIABLE, unless it is
# set already, to the first Python interpreter that can import IMPORTS (a Python import list):
# the one CMake finds first (a virtual environment, say), else Debian's /usr/bin/python3, whose
# packages (python3-pytest, python3-wheel, ...) an interpreter earlier on PATH may not see.
function(matchproof_find_python variable doc imports)
  find_package(Python3 COMPONENTS Interpreter)
  set(${variable} "" CACHE FILEPATH "${doc}")
  if(${variable})
    return()
  endif()
  foreach(candidate ${Python3_EXECUTABLE} /usr/bin/python3)
    execute_process(COMMAND ${candidate} -c "import ${imports}"
                    RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
    if(missing EQUAL 0)
      set(${variable} ${candidate} CACHE FILEPATH "${doc}" FORCE)
      return()
    endif()
  endforeach()
endfunction()
