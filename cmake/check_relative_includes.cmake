# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source includes a file by climbing out of its folder ("../"): every header is
# reached as "<folder>/<header>.h" through the include folder of a library the target links.
#   cmake -DROOT=<checkout> -P cmake/check_relative_includes.cmake
file(GLOB_RECURSE sources RELATIVE ${ROOT}
    ${ROOT}/src/*.cpp ${ROOT}/src/*.h ${ROOT}/sim/*.cpp ${ROOT}/sim/*.h ${ROOT}/tests/*.cpp
    ${ROOT}/tests/*.h ${ROOT}/bench/*.cpp ${ROOT}/bench/*.h ${ROOT}/fuzz/*.cpp ${ROOT}/fuzz/*.h
    ${ROOT}/data/*.cpp ${ROOT}/data/*.h)
set(found "")
foreach(source ${sources})
    file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.[/\\\\]")
    foreach(line ${lines})
        string(APPEND found "\n  ${source}: ${line}")
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "Includes that climb out of their folder:${found}")
endif()
list(LENGTH sources count)
message(STATUS "no include climbs out of its folder (${count} files read)")
