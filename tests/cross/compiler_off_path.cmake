# The build machine's tree and each cross tree find the cross compiler the
# same way when it is not on PATH. Configures, and builds nothing of, a
# scratch tree of the project with PATH holding only cmake, ninja and the
# build machine's compiler and binary tools; then runs the configure step of each cross tree
# it sets up, and configures each processor's tree on its own (as its preset
# does, with no compiler handed to it). Each must get the compiler the build
# machine's tree found.
#   cmake -DSOURCE=<source root> -DSCRATCH=<empty directory to use>
#         -DPROCESSORS=<processors whose cross tree the build has, joined by ","> -P compiler_off_path.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" PROCESSORS "${PROCESSORS}")

file(REMOVE_RECURSE ${SCRATCH})
set(bin ${SCRATCH}/bin)
file(MAKE_DIRECTORY ${bin})
file(CREATE_LINK ${CMAKE_COMMAND} ${bin}/cmake SYMBOLIC)
# The build machine's compiler and the binary tools it runs; none of the
# cross tool chains.
foreach(tool ninja c++ as ld ar ranlib nm objcopy objdump readelf strip)
    find_program(path_${tool} NAMES ${tool} REQUIRED)
    file(CREATE_LINK ${path_${tool}} ${bin}/${tool} SYMBOLIC)
endforeach()
set(ninja ${path_ninja})
set(env ${CMAKE_COMMAND} -E env PATH=${bin})

# Runs ARGN with PATH set to bin alone; fails with its output otherwise.
function(run what)
    execute_process(COMMAND ${env} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${what} failed (${status}):\n${out}")
    endif()
endfunction()

# The value of the cache entry NAME in the tree DIR.
function(cached dir name out)
    load_cache(${dir} READ_WITH_PREFIX cache_ ${name})
    set(${out} "${cache_${name}}" PARENT_SCOPE)
endfunction()

# The C++ compiler the tree DIR compiles with, as its compiler check
# recorded it (a tool chain file sets it without caching it).
function(compiler dir out)
    file(GLOB recorded ${dir}/CMakeFiles/*/CMakeCXXCompiler.cmake)
    set(${out} "" PARENT_SCOPE)
    if(recorded)
        file(STRINGS ${recorded} line REGEX "^set\\(CMAKE_CXX_COMPILER \"")
        string(REGEX REPLACE "^set\\(CMAKE_CXX_COMPILER \"([^\"]*)\"\\)$" "\\1" path "${line}")
        set(${out} "${path}" PARENT_SCOPE)
    endif()
endfunction()

set(tree ${SCRATCH}/tree)
set(off -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVRAX_TESTS=OFF -DTOVRAX_BENCH=OFF -DTOVRAX_WINDOWS=OFF)
run("configuring the build machine's tree" ${CMAKE_COMMAND} -S ${SOURCE} -B ${tree} ${off})

set(failures "")
foreach(processor IN LISTS PROCESSORS)
    string(TOUPPER ${processor} upper)
    cached(${tree} TOVRAX_${upper}_CXX found)
    if(NOT found OR NOT IS_ABSOLUTE "${found}" OR found MATCHES "^${bin}/")
        string(APPEND failures "${processor}: the build machine's tree found no compiler off PATH (\"${found}\")\n")
        continue()
    endif()
    run("the configure step of the ${processor} tree" ${ninja} -C ${tree}
        ${processor}-stamp/src/tovrax_${processor}-stamp/tovrax_${processor}-configure)
    compiler(${tree}/${processor} handed)
    if(NOT handed STREQUAL found)
        string(APPEND failures "${processor}: the cross tree compiles with \"${handed}\", the build machine's tree found \"${found}\"\n")
    endif()
    set(own ${SCRATCH}/${processor})
    run("configuring the ${processor} tree on its own" ${CMAKE_COMMAND} -S ${SOURCE} -B ${own} ${off}
        -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/linux-cross.cmake -DTOVRAX_CROSS_PROCESSOR=${processor})
    compiler(${own} alone)
    if(NOT alone STREQUAL found)
        string(APPEND failures "${processor}: the tree configured on its own compiles with \"${alone}\", the build machine's tree found \"${found}\"\n")
    endif()
    message(STATUS "${processor}: ${found} in every tree")
endforeach()
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
