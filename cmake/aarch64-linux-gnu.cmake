# Cross-compiles for Linux on AArch64 with Debian's tool chain. The programs
# run under qemu-user; cmake/aarch64.cmake sets it up for the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TOVRAX_CROSS_PREFIX aarch64-linux-gnu)
set(TOVRAX_CROSS_SYSROOT /usr/${TOVRAX_CROSS_PREFIX})
find_program(CMAKE_C_COMPILER NAMES ${TOVRAX_CROSS_PREFIX}-gcc-12 ${TOVRAX_CROSS_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TOVRAX_CROSS_PREFIX}-g++-12 ${TOVRAX_CROSS_PREFIX}-g++ REQUIRED)
find_program(CMAKE_AR NAMES ${TOVRAX_CROSS_PREFIX}-gcc-ar-12 ${TOVRAX_CROSS_PREFIX}-ar)
find_program(CMAKE_RANLIB NAMES ${TOVRAX_CROSS_PREFIX}-gcc-ranlib-12 ${TOVRAX_CROSS_PREFIX}-ranlib)
find_program(CMAKE_OBJCOPY NAMES ${TOVRAX_CROSS_PREFIX}-objcopy)

# The binary tools of the target machine: the build's debug-link split and
# the tests read and rewrite AArch64 images, which the build machine's own
# objcopy does not recognise.
set(TOVRAX_OBJCOPY ${CMAKE_OBJCOPY} CACHE FILEPATH "objcopy for the program's machine")
set(TOVRAX_TOOL_PREFIX ${TOVRAX_CROSS_PREFIX}- CACHE STRING "Prefix of the binary tools for the program's machine")

set(CMAKE_FIND_ROOT_PATH ${TOVRAX_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here run on the build machine under the emulator, with the
# target's shared libraries (for the hosted test programs) from the sysroot.
find_program(TOVRAX_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(TOVRAX_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TOVRAX_QEMU_AARCH64} -L ${TOVRAX_CROSS_SYSROOT})
endif()
