# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source file does not say its licence in its first two lines (the second leaves
# room for a script's "#!" line).
#   cmake -DROOT=<checkout> -P cmake/check_licence_lines.cmake
cmake_policy(SET CMP0009 NEW)
file(GLOB_RECURSE sources RELATIVE ${ROOT}
    ${ROOT}/src/*.cpp ${ROOT}/src/*.h ${ROOT}/sim/*.cpp ${ROOT}/sim/*.h ${ROOT}/tests/*.cpp
    ${ROOT}/tests/*.h ${ROOT}/bench/*.cpp ${ROOT}/bench/*.h ${ROOT}/fuzz/*.cpp ${ROOT}/fuzz/*.h
    ${ROOT}/data/*.cpp ${ROOT}/data/*.h ${ROOT}/*CMakeLists.txt ${ROOT}/cmake/*.cmake
    ${ROOT}/tools/*)
set(missing "")
foreach(source ${sources})
    file(STRINGS ${ROOT}/${source} head LIMIT_COUNT 2)
    string(FIND "${head}" "SPDX-License-Identifier: GPL-3.0-or-later" at)
    if(at EQUAL -1)
        string(APPEND missing "\n  ${source}")
    endif()
endforeach()
if(missing)
    message(FATAL_ERROR "Sources without \"SPDX-License-Identifier: GPL-3.0-or-later\":${missing}")
endif()
list(LENGTH sources count)
message(STATUS "every source says its licence (${count} files read)")
