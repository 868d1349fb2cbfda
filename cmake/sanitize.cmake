# Builds everything with the address and undefined-behaviour sanitizers: the
# program, its run-time and the tests. Read through CMAKE_PROJECT_INCLUDE (the
# "sanitize" preset), so it runs right after project() and the options reach
# every target defined after it. Any sanitizer report ends the process.
#
# The sanitizer run-times do not work in a statically linked program, so the
# program is linked dynamically over the C library (TOVRAX_STATIC OFF), and
# the position-independent variant as an ordinary dynamic position-independent
# executable; it still loads at an address chosen at run time.
#
# The preset builds with clang++. With g++ the sanitizer's start-up object,
# linked into every program, brings a line program of its own, so a test that
# damages the program's line table still finds a readable one beside it.
#
# The test preset sets ASAN_OPTIONS for every test process and the programs
# they start. The program handles SIGSEGV, SIGBUS, SIGFPE and SIGILL itself,
# on its own alternate stack, and turns them into run-time errors; the
# sanitizer leaves those signals and the alternate stack to it.

set(TOVRAX_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
add_compile_options(${TOVRAX_SANITIZE_FLAGS})
add_link_options(${TOVRAX_SANITIZE_FLAGS})

# GCC's flow analysis sees through the address checks and warns about
# std::function members inside std::regex that are never read uninitialized.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
endif()

function(tovrax_sanitize_adjust)
    # The fault tests raise processor faults on purpose (a store through a
    # null pointer, a division by zero) and check where a call lies within
    # its routine; their own code is left uninstrumented. The run-time they
    # exercise is still checked.
    if(TARGET tovrax_unit_test)
        set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/report_test.cpp
            DIRECTORY ${CMAKE_SOURCE_DIR}/tests
            PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tovrax_sanitize_adjust)
