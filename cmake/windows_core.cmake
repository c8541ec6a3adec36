# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build without Qt: the platform layer, the device link and the launcher's locale
# lookup with their Windows code, and their tests on GoogleTest built from Debian's sources by the
# same compiler. Included from the top CMakeLists.txt; the include wall is the same as everywhere.
add_subdirectory(src/platform)
add_subdirectory(src/link)
add_subdirectory(src/setup)

if(NOT LOUPEX_TESTS)
    return()
endif()
enable_testing()

# Debian's libgtest-dev holds host libraries only; its sources (package googletest) build for any
# target. Built without this project's warning flags: its warnings are not ours to fix.
set(LOUPEX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
get_directory_property(loupex_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${LOUPEX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${loupex_options}")

# The Windows serial tests run the virtual microscope natively (a Linux build's loupex-sim) on the
# pseudo-terminal that Wine maps to a COM port.
set(LOUPEX_SIM_PROGRAM "" CACHE FILEPATH
    "A Linux build's loupex-sim, for the serial tests under Wine (empty: those tests are left out)")

add_subdirectory(tests)
