# What `cmake --install` puts under the prefix (Linux), by default:
#   bin/tovrax                            the position-independent program
#                                         (tovrax_pie) without line information
#                                         or symbols, with a debug link to tovrax.debug
#   lib/debug/.build-id/NN/REST.debug     its debug file, named by its build ID
#   share/doc/tovrax/README.md
#   share/doc/tovrax/doc/*.md             the documents the README links to, in
#                                         the folder its links name
#   share/man/man1/tovrax.1
# Component Runtime holds all but the debug file, which is component Debug.
# The installed program is the position-independent build, loaded at an
# address that changes per run; the one at a fixed address stays in the
# build tree (build/tovrax) as the baseline of bench/pie.
# The debug file is pie/tovrax.debug, the line information of tovrax_pie
# under the name the installed program's debug link gives; the build
# prepares the rest in dist/ (cmake/dist.cmake), where dist/build-id holds
# the build ID.
#
# With TOVRAX_INSTALL_STRIPPED OFF, bin/tovrax is tovrax_pie as linked, with
# its line information, and there is no debug file: for a packaging tool that
# strips the program and makes its debug file itself (debian/rules).
#
# lib/debug is where the program looks for its debug file (beside its own
# directory, and /usr/lib/debug), so it is spelled out, not the prefix's
# library directory, which may name a multiarch subdirectory.

include(GNUInstallDirs)
option(TOVRAX_INSTALL_STRIPPED
    "Install the program stripped, with its build-ID debug file in lib/debug" ON)

find_program(TOVRAX_READELF NAMES readelf REQUIRED)

configure_file(doc/tovrax.1.in ${CMAKE_BINARY_DIR}/doc/tovrax.1 @ONLY)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
set(TOVRAX_DOCS doc/building.md doc/report.md doc/platforms.md doc/packaging.md doc/benchmarks.md)
install(FILES ${TOVRAX_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc COMPONENT Runtime)
install(FILES ${CMAKE_BINARY_DIR}/doc/tovrax.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)

if(NOT TOVRAX_INSTALL_STRIPPED)
    install(PROGRAMS $<TARGET_FILE:tovrax_pie> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME tovrax
            COMPONENT Runtime)
    return()
endif()

set(dist ${CMAKE_BINARY_DIR}/dist)
set(pie_debug ${CMAKE_BINARY_DIR}/pie/tovrax.debug)
add_custom_command(OUTPUT ${pie_debug}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/pie
    COMMAND ${TOVRAX_OBJCOPY} --only-keep-debug $<TARGET_FILE:tovrax_pie> ${pie_debug}
    DEPENDS tovrax_pie
    COMMENT "Keeping the line information of tovrax_pie in pie/tovrax.debug")
add_custom_command(OUTPUT ${dist}/bin/tovrax ${dist}/build-id
    COMMAND ${CMAKE_COMMAND} -DOBJCOPY=${TOVRAX_OBJCOPY} -DREADELF=${TOVRAX_READELF}
            -DPROGRAM=$<TARGET_FILE:tovrax_pie> -DDEBUG_FILE=${pie_debug} -DDIST=${dist}
            -P ${PROJECT_SOURCE_DIR}/cmake/dist.cmake
    DEPENDS tovrax_pie ${pie_debug} ${PROJECT_SOURCE_DIR}/cmake/dist.cmake
    COMMENT "Preparing the installed program and its build-ID debug file in dist/")
add_custom_target(tovrax-dist ALL DEPENDS ${dist}/bin/tovrax ${dist}/build-id)

install(PROGRAMS ${dist}/bin/tovrax DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(DIRECTORY ${dist}/lib/debug/.build-id DESTINATION lib/debug COMPONENT Debug)
