# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiles for 64-bit Windows with Debian's mingw-w64:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The posix thread model gives std::thread and std::mutex; the runtime is linked in statically,
# so the programs run under Wine (or on Windows) with no DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LOUPEX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LOUPEX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LOUPEX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LOUPEX_MINGW_TRIPLE}-windres)

# Libraries and headers come from the Windows side only; programs run at build time from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${LOUPEX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests (and their discovery) run under Debian's wine64 when it is there. /usr/bin/wine is a
# wrapper that wants the 32-bit half too; the 64-bit loader needs nothing more.
find_program(LOUPEX_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(LOUPEX_WINE64 wine64)
if(LOUPEX_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LOUPEX_WINE64})
endif()
