# The Linux processors the program is built for, each one a folder
# textio/linux/<processor>/ with its processor.cmake. Everything that differs
# between processors (the cross trees, their tests, the package's
# architecture, the line-information fixtures) follows from this list and
# those files.
include_guard(GLOBAL)

set(TOVRAX_LINUX_PROCESSORS x86_64 aarch64 riscv64)

set(TOVRAX_LINUX_DIR ${CMAKE_CURRENT_LIST_DIR}/../textio/linux)

# The folder name of the processor CMake calls SYSTEM_PROCESSOR, which
# names some processors as Debian does; empty for one not listed.
function(tovrax_processor_of system_processor out)
    set(found "")
    foreach(p IN LISTS TOVRAX_LINUX_PROCESSORS)
        include(${TOVRAX_LINUX_DIR}/${p}/processor.cmake)
        if(system_processor STREQUAL p OR system_processor STREQUAL TOVRAX_PROCESSOR_DEBIAN)
            set(found ${p})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Sets, in the caller's scope, what textio/linux/PROCESSOR/processor.cmake
# says of it:
#   TOVRAX_PROCESSOR_TRIPLE       the tool chain's prefix, e.g. aarch64-linux-gnu
#   TOVRAX_PROCESSOR_DEBIAN       Debian's name for the architecture
#   TOVRAX_PROCESSOR_QEMU         the qemu-user program that runs it
#   TOVRAX_PROCESSOR_FRAME_FLAGS  the compiler's flags that keep a frame
#                                 record in every routine
#   TOVRAX_PROCESSOR_STATIC_PIE   the link flags of a static PIE
#   TOVRAX_PROCESSOR_PAGES        the page sizes its tests run under qemu with
#                                 (-p; "default": qemu's own)
macro(tovrax_processor_load processor)
    include(${TOVRAX_LINUX_DIR}/${processor}/processor.cmake)
endmacro()

# Finds the compiler of the tool chain TRIPLE into the cache variable VAR,
# the same way in the build machine's tree (which decides whether a cross
# tree is built) and in the cross tree's tool chain file (which builds it):
# on PATH, then where Debian installs it.
function(tovrax_find_cross_compiler var triple)
    find_program(${var} NAMES ${triple}-g++-12 ${triple}-g++ PATHS /usr/bin /usr/local/bin)
endfunction()

# The same for the qemu-user program NAME.
function(tovrax_find_emulator var name)
    find_program(${var} NAMES ${name} ${name}-static PATHS /usr/bin /usr/local/bin)
endfunction()
