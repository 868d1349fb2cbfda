# Cross-compiles for 64-bit Windows with the mingw-w64 tool chain (the win32
# thread model). cmake/windows.cmake sets up Wine for the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOVRAX_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${TOVRAX_MINGW_PREFIX}-gcc-win32 ${TOVRAX_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TOVRAX_MINGW_PREFIX}-g++-win32 ${TOVRAX_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TOVRAX_MINGW_PREFIX}-windres)
find_program(CMAKE_AR NAMES ${TOVRAX_MINGW_PREFIX}-gcc-ar-win32 ${TOVRAX_MINGW_PREFIX}-ar)
find_program(CMAKE_RANLIB NAMES ${TOVRAX_MINGW_PREFIX}-gcc-ranlib-win32 ${TOVRAX_MINGW_PREFIX}-ranlib)

set(CMAKE_FIND_ROOT_PATH /usr/${TOVRAX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program is a console program that needs no DLL beyond the system's
# own: the C++ and compiler run-times are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -mconsole")

# The program's flags (tovrax_flags in the top-level CMakeLists.txt) turn
# the table-based unwind information on here (-fasynchronous-unwind-tables),
# as Windows requires of every routine that calls or allocates stack. With
# it the compiler sets the frame pointer inside the frame rather than at the
# saved frame-pointer slot; the run-time's frame walk finds each routine's
# frame record from its unwind data (textio/windows/frames.cpp).

