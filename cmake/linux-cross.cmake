# Cross-compiles for Linux on the processor TOVRAX_CROSS_PROCESSOR (a folder
# of textio/linux/, cmake/processors.cmake) with Debian's tool chain for it.
# The programs run under qemu-user; cmake/linuxcross.cmake sets it up for
# the tests.
if(NOT TOVRAX_CROSS_PROCESSOR)
    set(TOVRAX_CROSS_PROCESSOR $ENV{TOVRAX_CROSS_PROCESSOR})
endif()
if(NOT TOVRAX_CROSS_PROCESSOR)
    message(FATAL_ERROR "cmake/linux-cross.cmake: set TOVRAX_CROSS_PROCESSOR to the processor to build for")
endif()
# The compiler checks' own projects read this file again: they get the
# processor and the compiler found here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOVRAX_CROSS_PROCESSOR TOVRAX_CROSS_CXX)

include(${CMAKE_CURRENT_LIST_DIR}/processors.cmake)
tovrax_processor_load(${TOVRAX_CROSS_PROCESSOR})

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TOVRAX_CROSS_PROCESSOR})

set(TOVRAX_CROSS_PREFIX ${TOVRAX_PROCESSOR_TRIPLE})
set(TOVRAX_CROSS_SYSROOT /usr/${TOVRAX_CROSS_PREFIX})
tovrax_find_cross_compiler(TOVRAX_CROSS_CXX ${TOVRAX_CROSS_PREFIX})
if(NOT TOVRAX_CROSS_CXX)
    message(FATAL_ERROR "cmake/linux-cross.cmake: no ${TOVRAX_CROSS_PREFIX}-g++")
endif()
# The rest of the tool chain lies beside the compiler.
get_filename_component(tovrax_cross_bin ${TOVRAX_CROSS_CXX} DIRECTORY)
set(CMAKE_CXX_COMPILER ${TOVRAX_CROSS_CXX})
find_program(CMAKE_C_COMPILER NAMES ${TOVRAX_CROSS_PREFIX}-gcc-12 ${TOVRAX_CROSS_PREFIX}-gcc
    HINTS ${tovrax_cross_bin} REQUIRED)
find_program(CMAKE_AR NAMES ${TOVRAX_CROSS_PREFIX}-gcc-ar-12 ${TOVRAX_CROSS_PREFIX}-ar HINTS ${tovrax_cross_bin})
find_program(CMAKE_RANLIB NAMES ${TOVRAX_CROSS_PREFIX}-gcc-ranlib-12 ${TOVRAX_CROSS_PREFIX}-ranlib
    HINTS ${tovrax_cross_bin})
find_program(CMAKE_OBJCOPY NAMES ${TOVRAX_CROSS_PREFIX}-objcopy HINTS ${tovrax_cross_bin})

# The binary tools of the target machine: the build's debug-link split and
# the tests read and rewrite its images, which the build machine's own
# objcopy does not recognise.
set(TOVRAX_OBJCOPY ${CMAKE_OBJCOPY} CACHE FILEPATH "objcopy for the program's machine")
set(TOVRAX_TOOL_PREFIX ${tovrax_cross_bin}/${TOVRAX_CROSS_PREFIX}- CACHE STRING
    "Prefix of the binary tools for the program's machine")

set(CMAKE_FIND_ROOT_PATH ${TOVRAX_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here run on the build machine under the emulator, with the
# target's shared libraries (for the hosted test programs) from the sysroot.
tovrax_find_emulator(TOVRAX_CROSS_EMULATOR ${TOVRAX_PROCESSOR_QEMU})
if(TOVRAX_CROSS_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TOVRAX_CROSS_EMULATOR} -L ${TOVRAX_CROSS_SYSROOT})
endif()
