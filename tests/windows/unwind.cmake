# Fails unless every routine in the Windows program PROGRAM's .text has
# unwind data: a RUNTIME_FUNCTION of the exception directory (.pdata) that
# begins at the routine's address. The routines are the symbols of .text
# that are functions (type 0x20) or external names (assembly and libgcc
# routines are often untyped); objdump (OBJDUMP) reads both tables.
#   cmake -DOBJDUMP=... -DPROGRAM=.../tovrax.exe -P unwind.cmake
execute_process(COMMAND ${OBJDUMP} -h -t -x ${PROGRAM}
    OUTPUT_VARIABLE dump RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -h -t -x ${PROGRAM} failed (${rc}): ${err}")
endif()
string(REPLACE ";" "," dump "${dump}")
string(REGEX REPLACE "\r?\n" ";" lines "${dump}")

# The image base and .text's address and section number.
set(text_index "")
foreach(line IN LISTS lines)
    if(line MATCHES "^ImageBase[ \t]+([0-9a-fA-F]+)")
        set(image_base ${CMAKE_MATCH_1})
    elseif(line MATCHES "^ *([0-9]+) \\.text +[0-9a-fA-F]+ +([0-9a-fA-F]+)")
        math(EXPR text_index "${CMAKE_MATCH_1} + 1")
        set(text_vma ${CMAKE_MATCH_2})
    endif()
endforeach()
if(NOT image_base OR text_index STREQUAL "")
    message(FATAL_ERROR "no image base or .text section in ${PROGRAM}")
endif()

# The begin addresses of .pdata, as image-relative numbers in decimal.
set(begins)
set(in_table OFF)
foreach(line IN LISTS lines)
    if(line MATCHES "^The Function Table")
        set(in_table ON)
    elseif(in_table AND line MATCHES "^ [0-9a-fA-F]+:[ \t]+([0-9a-fA-F]+) +[0-9a-fA-F]+ +[0-9a-fA-F]+")
        math(EXPR begin "0x${CMAKE_MATCH_1} - 0x${image_base}")
        list(APPEND begins ${begin})
    elseif(in_table AND line STREQUAL "")
        set(in_table OFF)
    endif()
endforeach()
list(LENGTH begins entries)

# Names of .text that are no routines of the program's own: the import
# thunks (one indirect jump through the import table: no stack, no call),
# known by their __imp_ partner, and the constructor and destructor lists
# the linker puts in .text (data; the program has no constructors).
set(not_routines __CTOR_LIST__ ___CTOR_LIST__ __DTOR_LIST__ ___DTOR_LIST__)
foreach(line IN LISTS lines)
    if(line MATCHES "\\(nx [0-9]+\\) 0x[0-9a-fA-F]+ __imp_(.+)$")
        list(APPEND not_routines ${CMAKE_MATCH_1})
    endif()
endforeach()

# The routines of .text and those without an entry.
set(routines 0)
set(missing)
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^\\[ *[0-9]+\\]\\(sec +${text_index}\\)\\(fl [^)]*\\)\\(ty +([0-9a-f]+)\\)\\(scl +([0-9]+)\\) \\(nx [0-9]+\\) 0x([0-9a-fA-F]+) (.+)$")
        continue()
    endif()
    set(type ${CMAKE_MATCH_1})
    set(class ${CMAKE_MATCH_2})
    set(value ${CMAKE_MATCH_3})
    set(name ${CMAKE_MATCH_4})
    if(name MATCHES "^\\." OR NOT (type STREQUAL "20" OR class STREQUAL "2"))
        continue()
    endif()
    list(FIND not_routines ${name} excluded)
    if(NOT excluded EQUAL -1)
        continue()
    endif()
    math(EXPR rva "0x${text_vma} - 0x${image_base} + 0x${value}")
    math(EXPR routines "${routines} + 1")
    list(FIND begins ${rva} found)
    if(found EQUAL -1)
        list(APPEND missing ${name})
    endif()
endforeach()

message(STATUS "${PROGRAM}: ${routines} routines in .text, ${entries} entries in .pdata")
if(routines EQUAL 0)
    message(FATAL_ERROR "no routines found in the symbol table of ${PROGRAM}")
endif()
if(missing)
    list(JOIN missing "\n  " names)
    message(FATAL_ERROR "routines without unwind data:\n  ${names}")
endif()
