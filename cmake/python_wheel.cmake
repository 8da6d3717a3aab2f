# SPDX-License-Identifier: Apache-2.0
# The wheel of the Python package with both shared libraries inside
# (python/dist/matchproof-VERSION-py3-none-PLATFORM.whl): pip installs it into any environment,
# offline, and the package finds the libraries beside itself. Built with setuptools and wheel
# (Debian: python3-setuptools, python3-wheel) by the first interpreter that has them; without
# one, the build says so and makes no wheel.
if(WIN32 OR CMAKE_CROSSCOMPILING OR NOT TARGET matchproof OR NOT TARGET matchproof_scan)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/find_python.cmake)
matchproof_find_python(MATCHPROOF_WHEEL_PYTHON "Python interpreter that builds the wheel"
                       "setuptools, wheel.wheelfile")
if(NOT MATCHPROOF_WHEEL_PYTHON)
  message(STATUS "No Python with setuptools and wheel (Debian: python3-setuptools "
                 "python3-wheel): the Python wheel is not built")
  return()
endif()
execute_process(
  COMMAND ${MATCHPROOF_WHEEL_PYTHON} -c
          "import sysconfig; print(sysconfig.get_platform().replace('-', '_').replace('.', '_'))"
  OUTPUT_VARIABLE matchproof_wheel_platform OUTPUT_STRIP_TRAILING_WHITESPACE)
set(MATCHPROOF_WHEEL
    ${PROJECT_BINARY_DIR}/python/dist/matchproof-${PROJECT_VERSION}-py3-none-${matchproof_wheel_platform}.whl)
file(GLOB_RECURSE matchproof_python_sources CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/bindings/python/matchproof/*.py)
add_custom_command(
  OUTPUT ${MATCHPROOF_WHEEL}
  COMMAND ${MATCHPROOF_WHEEL_PYTHON} ${PROJECT_SOURCE_DIR}/bindings/python/make_wheel.py
          --version ${PROJECT_VERSION} --core $<TARGET_FILE:matchproof>
          --scan $<TARGET_FILE:matchproof_scan> --work ${PROJECT_BINARY_DIR}/python/wheel-work
          --out ${PROJECT_BINARY_DIR}/python/dist
  DEPENDS matchproof matchproof_scan ${matchproof_python_sources}
          ${PROJECT_SOURCE_DIR}/bindings/python/make_wheel.py
          ${PROJECT_SOURCE_DIR}/bindings/python/setup.py
          ${PROJECT_SOURCE_DIR}/bindings/python/pyproject.toml
  COMMENT "Building the Python wheel"
  VERBATIM)
add_custom_target(matchproof_wheel ALL DEPENDS ${MATCHPROOF_WHEEL})
