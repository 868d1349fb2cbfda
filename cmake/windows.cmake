# The Windows x86-64 build.
#
# Inside a tree configured with cmake/mingw-w64.cmake it adds the Windows
# tests (tests/windows): the unit tests that do not touch the OS, built
# against a GoogleTest compiled from source, and the Windows-only cases. The
# tests under tests/ run on the build machine and are left out there.
#
# In a tree for the build machine it builds that Windows tree from the same
# source into ${CMAKE_BINARY_DIR}/windows, when the mingw-w64 compiler and
# Wine are found, and registers tests that run the Windows programs under
# Wine: the Windows unit tests and the end-to-end cases against tovrax.exe.
# All Wine runs share one prefix in the build tree and one persistent Wine
# server, started by a setup test and stopped by a cleanup test.

include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)

find_program(TOVRAX_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(TOVRAX_WINE NAMES wine64)
find_program(TOVRAX_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(TOVRAX_WINESERVER NAMES wineserver)

# Registers the setup and cleanup tests of the Wine session (fixture "wine").
function(tovrax_wine_session prefix)
    set(script ${PROJECT_SOURCE_DIR}/tests/windows/wine_session.cmake)
    set(args -DWINE=${TOVRAX_WINE} -DWINESERVER=${TOVRAX_WINESERVER} -DPREFIX=${prefix})
    add_test(NAME windows.wine_start COMMAND ${CMAKE_COMMAND} ${args} -DACTION=start -P ${script})
    add_test(NAME windows.wine_stop COMMAND ${CMAKE_COMMAND} ${args} -DACTION=stop -P ${script})
    set_tests_properties(windows.wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300 LABELS windows)
    set_tests_properties(windows.wine_stop PROPERTIES FIXTURES_CLEANUP wine LABELS windows)
endfunction()

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    include(GNUInstallDirs)
    install(TARGETS tovrax RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    option(TOVRAX_WINDOWS_TESTS "Build the Windows tests" ON)
    set(TOVRAX_TESTS OFF)
    if(TOVRAX_WINDOWS_TESTS)
        set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
        tovrax_cross_gtest()
        target_compile_options(gtest PUBLIC
            -include ${PROJECT_SOURCE_DIR}/tests/windows/gtest_notification.h)
        set(TOVRAX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix for the tests")
        enable_testing()
        if(TOVRAX_WINE AND TOVRAX_WINESERVER AND NOT CMAKE_HOST_WIN32)
            set(CMAKE_CROSSCOMPILING_EMULATOR
                env WINEPREFIX=${TOVRAX_WINEPREFIX} WINEDEBUG=-all ${TOVRAX_WINE})
            tovrax_wine_session(${TOVRAX_WINEPREFIX})
        endif()
        add_subdirectory(tests/windows)
    endif()
    return()
endif()

option(TOVRAX_WINDOWS "Also build and test the Windows program when mingw-w64 and Wine are found" ON)
if(CMAKE_CROSSCOMPILING)
    return()
endif()
if(NOT TOVRAX_WINDOWS)
    message(STATUS "Windows build: off (TOVRAX_WINDOWS is OFF)")
    return()
endif()
find_program(TOVRAX_MINGW_CXX NAMES x86_64-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++)
if(NOT TOVRAX_MINGW_CXX OR NOT TOVRAX_WINE OR NOT TOVRAX_WINESERVER)
    message(STATUS "Windows build: off (needs x86_64-w64-mingw32-g++, wine64 and wineserver)")
    return()
endif()
message(STATUS "Windows build: ${CMAKE_BINARY_DIR}/windows, tests under ${TOVRAX_WINE}")

set(windows_dir ${CMAKE_BINARY_DIR}/windows)
set(windows_prefix ${windows_dir}/wineprefix)
tovrax_cross_build(windows
    TOOLCHAIN mingw-w64.cmake
    CACHE -DTOVRAX_WINDOWS_TESTS=${TOVRAX_TESTS} -DTOVRAX_WINEPREFIX=${windows_prefix}
    RUNNER ${TOVRAX_WINE}
    ENV WINEPREFIX=${windows_prefix} WINEDEBUG=-all
    FIXTURE wine
    # fault_line: a fault's first address line names the faulting line itself.
    TESTS unit tovrax_windows_test.exe fault_line tovrax_faultline_test.exe
    # The build machine's test program runs tovrax.exe under Wine.
    E2E e2e tovrax_e2e_test
    E2E_ENV TOVRAX_PROGRAM=${windows_dir}/tovrax.exe)
if(NOT TOVRAX_TESTS)
    return()
endif()
tovrax_wine_session(${windows_prefix})

# The program's import table names KERNEL32.dll and nothing else; its
# optional header marks it terminal-server aware.
find_program(TOVRAX_PE_OBJDUMP NAMES x86_64-w64-mingw32-objdump objdump)
if(TOVRAX_PE_OBJDUMP)
    add_test(NAME windows.imports
        COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${TOVRAX_PE_OBJDUMP} -DPROGRAM=${windows_dir}/tovrax.exe
                -P ${PROJECT_SOURCE_DIR}/tests/windows/imports.cmake)
    # Every routine of the program has unwind data in the exception directory.
    add_test(NAME windows.unwind_data
        COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${TOVRAX_PE_OBJDUMP} -DPROGRAM=${windows_dir}/tovrax.exe
                -P ${PROJECT_SOURCE_DIR}/tests/windows/unwind.cmake)
    set_tests_properties(windows.imports windows.unwind_data PROPERTIES LABELS windows)
endif()
