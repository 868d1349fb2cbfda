# The Linux AArch64 build.
#
# Inside a tree configured with cmake/aarch64-linux-gnu.cmake the tests under
# tests/ are built as they are for the build machine, against a GoogleTest
# compiled from source with the cross compiler, and run under qemu-user
# (CMAKE_CROSSCOMPILING_EMULATOR). Programs the tests start run under the
# same emulator, and the tests use the AArch64 binary tools.
#
# In a tree for the build machine it builds that AArch64 tree from the same
# source into ${CMAKE_BINARY_DIR}/aarch64, when the cross compiler and
# qemu-aarch64 are found, and registers tests that run its unit tests under
# qemu and the build machine's end-to-end cases against the AArch64 tovrax.

include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)

set(TOVRAX_AARCH64_SYSROOT /usr/aarch64-linux-gnu CACHE PATH "Libraries of the AArch64 test programs")

if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    if(NOT TOVRAX_TESTS)
        return()
    endif()
    tovrax_cross_gtest()
    # find_package(GTest) in tests/ finds the targets just defined.
    file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config.cmake
        "# GoogleTest built from source in this tree: GTest::gtest, GTest::gtest_main.\n")
    function(tovrax_aarch64_test_defaults)
        if(TARGET test_support)
            target_compile_definitions(test_support PRIVATE
                "TOVRAX_DEFAULT_RUNNER=\"${TOVRAX_QEMU_AARCH64} -L ${TOVRAX_AARCH64_SYSROOT}\""
                TOVRAX_DEFAULT_TOOLS="${TOVRAX_TOOL_PREFIX}")
        endif()
    endfunction()
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tovrax_aarch64_test_defaults)
    return()
endif()

option(TOVRAX_AARCH64 "Also build and test the AArch64 program when the cross compiler and qemu-aarch64 are found" ON)
if(CMAKE_CROSSCOMPILING OR WIN32)
    return()
endif()
if(NOT TOVRAX_AARCH64)
    message(STATUS "AArch64 build: off (TOVRAX_AARCH64 is OFF)")
    return()
endif()
find_program(TOVRAX_AARCH64_CXX NAMES aarch64-linux-gnu-g++-12 aarch64-linux-gnu-g++)
find_program(TOVRAX_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(NOT TOVRAX_AARCH64_CXX OR NOT TOVRAX_QEMU_AARCH64)
    message(STATUS "AArch64 build: off (needs aarch64-linux-gnu-g++ and qemu-aarch64)")
    return()
endif()
message(STATUS "AArch64 build: ${CMAKE_BINARY_DIR}/aarch64, tests under ${TOVRAX_QEMU_AARCH64}")

set(aarch64_dir ${CMAKE_BINARY_DIR}/aarch64)
tovrax_cross_build(aarch64 CASES
    TOOLCHAIN aarch64-linux-gnu.cmake
    CACHE -DTOVRAX_TESTS=${TOVRAX_TESTS} -DTOVRAX_QEMU_AARCH64=${TOVRAX_QEMU_AARCH64}
          -DTOVRAX_AARCH64_SYSROOT=${TOVRAX_AARCH64_SYSROOT}
    RUNNER ${TOVRAX_QEMU_AARCH64} -L ${TOVRAX_AARCH64_SYSROOT}
    TESTS unit tests/tovrax_unit_test fuzz_replay tests/tovrax_fuzz_replay_test
          lineinfo tests/lineinfo/lineinfo_tests program tests/tovrax_program_test
    # The build machine's test programs run the AArch64 tovrax, and the
    # AArch64 builds of the stand-in programs, under qemu.
    E2E e2e tovrax_e2e_test linux_e2e tovrax_linux_e2e_test e2e_limits tovrax_e2e_limits_test
        fault_line lineinfo_fault_test
    E2E_ENV TOVRAX_PROGRAM=${aarch64_dir}/tovrax TOVRAX_TOOLS=aarch64-linux-gnu-
            TOVRAX_PROBE=${aarch64_dir}/tests/tovrax_probe
            TOVRAX_FAULT_PROGRAM=${aarch64_dir}/tests/lineinfo/lineinfo_fault_program)

# A kernel with larger pages: qemu-user gives the program the page size of
# -p in its auxiliary vector. Under that size and under qemu's default, the
# fault handler's guard page (through /proc/self/auxv in the unit tests,
# through the initial stack in the stand-in program) and a stack overflow's
# report.
if(TOVRAX_TESTS)
    foreach(pages default 16384 65536)
        set(runner ${TOVRAX_QEMU_AARCH64} -L ${TOVRAX_AARCH64_SYSROOT})
        set(size "")
        if(NOT pages STREQUAL "default")
            set(runner ${TOVRAX_QEMU_AARCH64} -p ${pages} -L ${TOVRAX_AARCH64_SYSROOT})
            set(size ${pages})
        endif()
        list(JOIN runner " " runner_words)
        add_test(NAME aarch64.pages.${pages}.unit
            COMMAND ${runner} ${aarch64_dir}/tests/tovrax_unit_test
                    --gtest_filter=AltStack.*:Faults.BecomeRunTimeErrors)
        add_test(NAME aarch64.pages.${pages}.e2e
            COMMAND ${CMAKE_COMMAND} -E env "TOVRAX_RUNNER=${runner_words}" TOVRAX_PAGE_SIZE=${size}
                    TOVRAX_PROGRAM=${aarch64_dir}/tovrax TOVRAX_TOOLS=aarch64-linux-gnu-
                    TOVRAX_PROBE=${aarch64_dir}/tests/tovrax_probe
                    $<TARGET_FILE:tovrax_e2e_limits_test>
                    --gtest_filter=Probe.GuardPageLiesOnABoundaryOfTheKernelsPageSize:Probe.EndlessRecursionIsAStackOverflow)
        set_tests_properties(aarch64.pages.${pages}.unit PROPERTIES TIMEOUT 600 LABELS "aarch64;unit")
        set_tests_properties(aarch64.pages.${pages}.e2e PROPERTIES TIMEOUT 600 LABELS "aarch64;e2e")
    endforeach()
endif()
