# Starts or stops the Wine session the Windows tests share: a persistent
# Wine server for the prefix PREFIX, so that each run of a Windows program
# starts fast, and the prefix itself, made once on first use.
#   cmake -DACTION=start|stop -DWINE=... -DWINESERVER=... -DPREFIX=... -P wine_session.cmake
set(ENV{WINEPREFIX} ${PREFIX})
set(ENV{WINEDEBUG} -all)
if(ACTION STREQUAL "start")
    file(MAKE_DIRECTORY ${PREFIX})
    # The server leaves the foreground at once; no pipe of ours may stay open in it.
    execute_process(COMMAND ${WINESERVER} -p
        INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
    # wineboot makes the prefix on first use and starts Wine's own services;
    # started here, they hold none of the tests' pipes open.
    if(EXISTS ${PREFIX}/drive_c/windows/system32/kernel32.dll)
        set(boot wineboot)
    else()
        set(boot wineboot -i)
    endif()
    execute_process(COMMAND ${WINE} ${boot}
        INPUT_FILE /dev/null OUTPUT_FILE ${PREFIX}/../wineboot.log ERROR_FILE ${PREFIX}/../wineboot.log
        RESULT_VARIABLE rc TIMEOUT 280)
    # wineboot may end nonzero for parts of the 32-bit half that are not
    # installed; the 64-bit prefix is usable once its system files are there.
    if(NOT EXISTS ${PREFIX}/drive_c/windows/system32/kernel32.dll)
        message(FATAL_ERROR "wineboot failed (${rc}); see ${PREFIX}/../wineboot.log")
    endif()
elseif(ACTION STREQUAL "stop")
    execute_process(COMMAND ${WINESERVER} -k
        INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
else()
    message(FATAL_ERROR "ACTION must be start or stop")
endif()
