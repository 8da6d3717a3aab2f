# SPDX-License-Identifier: Apache-2.0
# Cross-builds the Windows x86-64 DLL (and the CLI) with mingw-w64 on Linux:
#   cmake --preset mingw && cmake --build --preset mingw
#
# The posix thread model gives the full C++ threading library (std::mutex, std::call_once);
# its run-time (winpthread), libgcc and libstdc++ are linked statically, so the DLL needs only
# KERNEL32 and the C run-time, which every Windows system has.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${MINGW_TRIPLE}-gcc-posix ${MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_TRIPLE}-g++-posix ${MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MINGW_TRIPLE}-windres)
find_program(MINGW_OBJDUMP NAMES ${MINGW_TRIPLE}-objdump)

# Headers and libraries come from the mingw sysroot only, never from the build machine's
# /usr/include or /usr/lib; programs (the build tools) come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

