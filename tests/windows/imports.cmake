# Fails unless the Windows program PROGRAM imports from KERNEL32.dll alone,
# as its import table lists them, and its optional header marks it as a
# console program is marked: terminal-server aware, besides high-entropy
# address space, relocatable and no execution of data (objdump -p, OBJDUMP).
#   cmake -DOBJDUMP=... -DPROGRAM=.../tovrax.exe -P imports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM}
    OUTPUT_VARIABLE table RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed (${rc}): ${err}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]*" lines "${table}")
set(dlls)
foreach(line IN LISTS lines)
    string(REPLACE "DLL Name: " "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOUPPER "${dll}" dll)
    list(APPEND dlls ${dll})
endforeach()
message(STATUS "DLLs imported by ${PROGRAM}: ${dlls}")
if(NOT dlls STREQUAL "KERNEL32.DLL")
    message(FATAL_ERROR "expected KERNEL32.dll alone, found: ${dlls}")
endif()

# IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE 0x8000, NX_COMPAT 0x100,
# DYNAMIC_BASE 0x40 and HIGH_ENTROPY_VA 0x20.
if(NOT table MATCHES "DllCharacteristics[ \t]+([0-9a-fA-F]+)")
    message(FATAL_ERROR "no DllCharacteristics in the headers of ${PROGRAM}")
endif()
math(EXPR characteristics "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR missing "0x8160 & ~${characteristics}" OUTPUT_FORMAT HEXADECIMAL)
message(STATUS "DllCharacteristics of ${PROGRAM}: ${characteristics}")
if(NOT missing EQUAL 0)
    message(FATAL_ERROR "DllCharacteristics ${characteristics} lack ${missing}")
endif()
