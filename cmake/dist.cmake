# Makes the files `cmake --install` copies, under DIST:
#   DIST/bin/tovrax                          PROGRAM without line information and
#                                            symbols, with a debug link to DEBUG_FILE
#   DIST/lib/debug/.build-id/NN/REST.debug   DEBUG_FILE under its build-ID name
#   DIST/build-id                            the build ID in hexadecimal
# NN is the first byte of the build ID in hexadecimal, REST the others.
#   cmake -DOBJCOPY=... -DREADELF=... -DPROGRAM=... -DDEBUG_FILE=... -DDIST=... -P dist.cmake
# The tools' complaints are shown only when they fail: readelf on the debug
# file of a dynamically linked program reports its empty .interp, harmlessly.
function(run)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "failed: ${command}\n${err}")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()

run(${READELF} -n ${DEBUG_FILE})
if(NOT out MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${DEBUG_FILE} holds no GNU build ID")
endif()
set(head ${CMAKE_MATCH_1})
set(rest ${CMAKE_MATCH_2})

file(REMOVE_RECURSE ${DIST})
file(MAKE_DIRECTORY ${DIST}/bin ${DIST}/lib/debug/.build-id/${head})
run(${OBJCOPY} --strip-all --remove-section=.comment --add-gnu-debuglink=${DEBUG_FILE} ${PROGRAM} ${DIST}/bin/tovrax)
file(COPY_FILE ${DEBUG_FILE} ${DIST}/lib/debug/.build-id/${head}/${rest}.debug)
file(WRITE ${DIST}/build-id "${head}${rest}\n")
