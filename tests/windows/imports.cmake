# Fails unless the Windows program PROGRAM imports from KERNEL32.dll alone,
# as its import table lists them (objdump -p, OBJDUMP).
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
