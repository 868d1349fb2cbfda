# Run by cpack on the staged files, before they are packed: what Debian
# expects of a package's documents, which `cmake --install` leaves out,
# taken from debian/ so that both ways of packaging say the same:
# - the manual page compressed;
# - usr/share/doc/tovrax/changelog.gz (debian/changelog) and copyright
#   (debian/copyright: the licence);
# - the lintian overrides (debian/tovrax.lintian-overrides);
# - the debug-symbols package shares the program's documents.
set(stage ${CPACK_TEMPORARY_DIRECTORY})
set(runtime ${stage}/Runtime${CPACK_PACKAGING_INSTALL_PREFIX})
set(debug ${stage}/Debug${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${runtime}/share/doc/tovrax)

function(gzip_file path)
    execute_process(COMMAND gzip -9nf ${path} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "gzip -9nf ${path} failed")
    endif()
endfunction()

gzip_file(${runtime}/share/man/man1/tovrax.1)

set(debian ${CPACK_TOVRAX_SOURCE_DIR}/debian)
file(COPY_FILE ${debian}/changelog ${doc}/changelog)
gzip_file(${doc}/changelog)
file(COPY_FILE ${debian}/copyright ${doc}/copyright)

file(MAKE_DIRECTORY ${runtime}/share/lintian/overrides)
file(COPY_FILE ${debian}/tovrax.lintian-overrides ${runtime}/share/lintian/overrides/tovrax)

file(MAKE_DIRECTORY ${debug}/share/doc)
file(CREATE_LINK tovrax ${debug}/share/doc/tovrax-dbgsym SYMBOLIC)

file(GLOB_RECURSE staged LIST_DIRECTORIES true ${stage}/*)
foreach(path IN LISTS staged)
    if(IS_DIRECTORY ${path} AND NOT IS_SYMLINK ${path})
        file(CHMOD ${path} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
             GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
endforeach()
