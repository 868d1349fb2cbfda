# What the Windows and the AArch64 builds share: GoogleTest compiled from
# source inside a cross tree, the cross tree built from the same source as
# part of the build machine's tree, and the build machine's end-to-end test
# programs run against the cross tree's program.
include_guard(GLOBAL)
include(GoogleTest)

set(TOVRAX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")

# Inside a cross tree: the GoogleTest targets, built with the cross compiler.
function(tovrax_cross_gtest)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${TOVRAX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endfunction()

# In the build machine's tree: target NAME builds the tree configured with
# cmake/TOOLCHAIN into DIR on every build; ARGN are further cache settings.
function(tovrax_cross_tree name dir toolchain)
    include(ExternalProject)
    ExternalProject_Add(${name}
        SOURCE_DIR ${PROJECT_SOURCE_DIR}
        BINARY_DIR ${dir}
        PREFIX ${dir}-stamp
        CMAKE_ARGS
            -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${toolchain}
            -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
            -DTOVRAX_BENCH=OFF
            ${ARGN}
        BUILD_ALWAYS ON
        INSTALL_COMMAND ""
        USES_TERMINAL_BUILD ON)
endfunction()

# In the build machine's tree, the whole of one cross build NAME: the tree
# configured with cmake/TOOLCHAIN, built into ${CMAKE_BINARY_DIR}/NAME on every
# build (CACHE: further cache settings of that tree) and, when the tests are
# built, its tests, each named NAME.<suite> and labelled NAME:
#   TESTS    pairs "suite program": a test program of the cross tree (a path
#            in it), run under RUNNER with the environment ENV; also
#            labelled "unit" ("lineinfo" for the suite of that name). With CASES each case of it is a test of its
#            own, NAME.<suite>.<case>, listed through RUNNER when the tests
#            run (so a skipped case shows in ctest's summary); without, the
#            program is one test NAME.<suite>.
#   E2E      pairs "suite target": a test program of the build machine, run
#            against the cross tree's program with ENV, TOVRAX_RUNNER (the
#            words of RUNNER) and E2E_ENV (TOVRAX_PROGRAM and the like); also
#            labelled "e2e". The test programs are defined under tests/,
#            after the cross files, so these are registered in a deferred call.
#   FIXTURE  a test fixture every one of these tests requires.
function(tovrax_cross_build name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "CASES" "TOOLCHAIN;FIXTURE" "CACHE;RUNNER;ENV;TESTS;E2E;E2E_ENV")
    set(dir ${CMAKE_BINARY_DIR}/${name})
    tovrax_cross_tree(tovrax_${name} ${dir} ${arg_TOOLCHAIN} ${arg_CACHE})
    if(NOT TOVRAX_TESTS)
        return()
    endif()
    enable_testing()
    while(arg_TESTS)
        list(POP_FRONT arg_TESTS suite program)
        # The line-information suite has a label of its own.
        set(kind unit)
        if(suite STREQUAL "lineinfo")
            set(kind lineinfo)
        endif()
        if(arg_CASES)
            set(imported tovrax_${name}_${suite})
            add_executable(${imported} IMPORTED)
            set_target_properties(${imported} PROPERTIES IMPORTED_LOCATION ${dir}/${program}
                CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${arg_ENV};${arg_RUNNER}")
            tovrax_cross_cases(${name}.${suite} ${imported} "${name};${kind}" "${arg_FIXTURE}")
            continue()
        endif()
        add_test(NAME ${name}.${suite} COMMAND ${CMAKE_COMMAND} -E env ${arg_ENV} ${arg_RUNNER} ${dir}/${program})
        set_tests_properties(${name}.${suite} PROPERTIES TIMEOUT 600 LABELS "${name};${kind}")
        if(arg_FIXTURE)
            set_tests_properties(${name}.${suite} PROPERTIES FIXTURES_REQUIRED ${arg_FIXTURE})
        endif()
    endwhile()
    list(JOIN arg_RUNNER " " runner)
    set(env ${arg_ENV} "TOVRAX_RUNNER=${runner}" ${arg_E2E_ENV})
    # A deferred call's arguments are read when it runs: the values go in
    # as they are now.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL tovrax_cross_e2e_suites
        [[${name}]] [[${arg_FIXTURE}]] [[${arg_E2E}]] [[${env}]])")
endfunction()

# The deferred half of tovrax_cross_build: the end-to-end suites.
function(tovrax_cross_e2e_suites name fixture suites env)
    while(suites)
        list(POP_FRONT suites suite target)
        tovrax_cross_e2e(${name}.${suite} ${target} "${name};e2e" "${fixture}" ${env})
    endwhile()
endfunction()

# Runs each case of the build machine's test program TARGET as a test of its
# own, named PREFIX.<case>, with the environment ARGN (VAR=value items naming
# the cross program, its runner and tools), the labels LABELS and the
# fixture FIXTURE (none when empty), when that program is built.
function(tovrax_cross_e2e prefix target labels fixture)
    if(NOT TARGET ${target})
        return()
    endif()
    tovrax_cross_cases(${prefix} ${target} "${labels}" "${fixture}" ${ARGN})
endfunction()

# Each case of the test program TARGET (run under its CROSSCOMPILING_EMULATOR,
# if any) as a test PREFIX.<case>, with the labels LABELS, the fixture FIXTURE
# and the environment ARGN. The cases are listed when the tests run, so this
# may be called in another directory than the program's, and a case that
# skips itself shows as skipped in ctest's summary.
function(tovrax_cross_cases prefix target labels fixture)
    string(MAKE_C_IDENTIFIER "${prefix}_tests" list)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_PREFIX ${prefix}. TEST_LIST ${list}
        DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
    # The cases' environment and labels are lists, which the discovery's
    # own properties cannot carry: a script run after it sets them on every
    # case it listed.
    set(more "")
    if(fixture)
        set(more " FIXTURES_REQUIRED [==[${fixture}]==]")
    endif()
    if(ARGN)
        string(APPEND more " ENVIRONMENT [==[${ARGN}]==]")
    endif()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${list}_properties.cmake)
    file(WRITE ${script}
        "foreach(t IN LISTS ${list})\n"
        "    set_tests_properties(\"\${t}\" PROPERTIES LABELS [==[${labels}]==]${more})\n"
        "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
