# What the Windows and the AArch64 builds share: GoogleTest compiled from
# source inside a cross tree, the cross tree built from the same source as
# part of the build machine's tree, and the build machine's end-to-end test
# programs run against the cross tree's program.
include_guard(GLOBAL)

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

# Test NAME runs the build machine's test program TARGET with the
# environment ARGN (VAR=value items naming the cross program, its runner and
# tools), when that program is built. The test programs are defined under
# tests/, after the cross files, so this is called from a deferred call.
function(tovrax_cross_e2e name target)
    if(NOT TARGET ${target})
        return()
    endif()
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E env ${ARGN} $<TARGET_FILE:${target}>)
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
