# The Linux builds for the processors other than the build machine's
# (cmake/processors.cmake).
#
# Inside a tree configured with cmake/linux-cross.cmake the tests under
# tests/ are built as they are for the build machine, against a GoogleTest
# compiled from source with the cross compiler, and run under qemu-user
# (CMAKE_CROSSCOMPILING_EMULATOR). Programs the tests start run under the
# same emulator, and the tests use the processor's binary tools.
#
# In a tree for the build machine it builds, for each listed processor whose
# cross compiler and qemu-user are found, that processor's tree from the same
# source into ${CMAKE_BINARY_DIR}/<processor>, and registers tests, labelled
# <processor>, that run its unit tests under qemu and the build machine's
# end-to-end cases against its tovrax.

include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/processors.cmake)

if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND TOVRAX_CROSS_PROCESSOR)
    if(NOT TOVRAX_TESTS)
        return()
    endif()
    tovrax_cross_gtest()
    # find_package(GTest) in tests/ finds the targets just defined.
    file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config.cmake
        "# GoogleTest built from source in this tree: GTest::gtest, GTest::gtest_main.\n")
    function(tovrax_cross_test_defaults)
        if(TARGET test_support)
            target_compile_definitions(test_support PRIVATE
                "TOVRAX_DEFAULT_RUNNER=\"${TOVRAX_CROSS_EMULATOR} -L ${TOVRAX_CROSS_SYSROOT}\""
                TOVRAX_DEFAULT_TOOLS="${TOVRAX_TOOL_PREFIX}")
        endif()
    endfunction()
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tovrax_cross_test_defaults)
    return()
endif()

option(TOVRAX_CROSS_LINUX
    "Also build and test the program for each other Linux processor whose cross compiler and qemu-user are found" ON)
if(CMAKE_CROSSCOMPILING OR WIN32)
    return()
endif()
if(NOT TOVRAX_CROSS_LINUX)
    message(STATUS "Linux cross builds: off (TOVRAX_CROSS_LINUX is OFF)")
    return()
endif()

# One processor's tree and its tests.
function(tovrax_linux_cross processor)
    tovrax_processor_load(${processor})
    set(triple ${TOVRAX_PROCESSOR_TRIPLE})
    set(sysroot /usr/${triple})
    string(TOUPPER ${processor} upper)
    tovrax_find_cross_compiler(TOVRAX_${upper}_CXX ${triple})
    tovrax_find_emulator(TOVRAX_${upper}_QEMU ${TOVRAX_PROCESSOR_QEMU})
    set(cxx ${TOVRAX_${upper}_CXX})
    set(qemu ${TOVRAX_${upper}_QEMU})
    if(NOT cxx OR NOT qemu)
        message(STATUS "${processor} build: off (needs ${triple}-g++ and ${TOVRAX_PROCESSOR_QEMU})")
        return()
    endif()
    message(STATUS "${processor} build: ${CMAKE_BINARY_DIR}/${processor}, tests under ${qemu}")
    set_property(GLOBAL APPEND PROPERTY TOVRAX_LINUX_CROSS_BUILT ${processor})
    get_filename_component(bin ${cxx} DIRECTORY)
    set(tools ${bin}/${triple}-)

    set(dir ${CMAKE_BINARY_DIR}/${processor})
    tovrax_cross_build(${processor} CASES
        TOOLCHAIN linux-cross.cmake
        CACHE -DTOVRAX_TESTS=${TOVRAX_TESTS} -DTOVRAX_CROSS_PROCESSOR=${processor} -DTOVRAX_CROSS_CXX=${cxx}
              -DTOVRAX_CROSS_EMULATOR=${qemu}
        RUNNER ${qemu} -L ${sysroot}
        TESTS unit tests/tovrax_unit_test fuzz_replay tests/tovrax_fuzz_replay_test
              lineinfo tests/lineinfo/lineinfo_tests program tests/tovrax_program_test
        # The build machine's test programs run the processor's tovrax, and
        # its builds of the stand-in programs, under qemu. dwz reads and
        # rewrites the processor's ELF files as it does the build machine's.
        E2E e2e tovrax_e2e_test linux_e2e tovrax_linux_e2e_test e2e_limits tovrax_e2e_limits_test
            fault_line lineinfo_fault_test dwz tovrax_dwz_e2e_test
        E2E_ENV TOVRAX_PROGRAM=${dir}/tovrax TOVRAX_TOOLS=${tools}
                TOVRAX_PROBE=${dir}/tests/tovrax_probe
                TOVRAX_FAULT_PROGRAM=${dir}/tests/lineinfo/lineinfo_fault_program
                TOVRAX_LEAF_FAULT_PROGRAM=${dir}/tests/lineinfo/lineinfo_leaf_fault_program)

    # A kernel with other pages: qemu-user gives the program the page size
    # of -p in its auxiliary vector. Under each size the processor's kernels
    # may have, the fault handler's guard page (through /proc/self/auxv in
    # the unit tests, through the initial stack in the stand-in program) and
    # a stack overflow's report.
    if(NOT TOVRAX_TESTS)
        return()
    endif()
    foreach(pages IN LISTS TOVRAX_PROCESSOR_PAGES)
        set(runner ${qemu} -L ${sysroot})
        set(size "")
        if(NOT pages STREQUAL "default")
            set(runner ${qemu} -p ${pages} -L ${sysroot})
            set(size ${pages})
        endif()
        list(JOIN runner " " runner_words)
        add_test(NAME ${processor}.pages.${pages}.unit
            COMMAND ${runner} ${dir}/tests/tovrax_unit_test --gtest_filter=AltStack.*:Faults.BecomeRunTimeErrors)
        add_test(NAME ${processor}.pages.${pages}.e2e
            COMMAND ${CMAKE_COMMAND} -E env "TOVRAX_RUNNER=${runner_words}" TOVRAX_PAGE_SIZE=${size}
                    TOVRAX_PROGRAM=${dir}/tovrax TOVRAX_TOOLS=${tools} TOVRAX_PROBE=${dir}/tests/tovrax_probe
                    $<TARGET_FILE:tovrax_e2e_limits_test>
                    --gtest_filter=Probe.GuardPageLiesOnABoundaryOfTheKernelsPageSize:Probe.EndlessRecursionIsAStackOverflow)
        set_tests_properties(${processor}.pages.${pages}.unit PROPERTIES TIMEOUT 600 LABELS "${processor};unit")
        set_tests_properties(${processor}.pages.${pages}.e2e PROPERTIES TIMEOUT 600 LABELS "${processor};e2e")
    endforeach()
endfunction()

tovrax_processor_of(${CMAKE_SYSTEM_PROCESSOR} tovrax_host_processor)
foreach(processor IN LISTS TOVRAX_LINUX_PROCESSORS)
    if(NOT processor STREQUAL tovrax_host_processor)
        tovrax_linux_cross(${processor})
    endif()
endforeach()

# Whether the cross trees find the compiler the build machine's tree found
# when the cross compilers are not on PATH (configured only, in a scratch
# tree).
get_property(tovrax_cross_built GLOBAL PROPERTY TOVRAX_LINUX_CROSS_BUILT)
if(TOVRAX_TESTS AND tovrax_cross_built)
    list(JOIN tovrax_cross_built "," tovrax_cross_built)
    add_test(NAME cross.compiler_off_path
        COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DSCRATCH=${CMAKE_BINARY_DIR}/cross-off-path
                -DPROCESSORS=${tovrax_cross_built} -P ${PROJECT_SOURCE_DIR}/tests/cross/compiler_off_path.cmake)
    set_tests_properties(cross.compiler_off_path PROPERTIES TIMEOUT 300 LABELS "cross;unit")
endif()
