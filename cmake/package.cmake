# The Debian packages, made by `cpack -G DEB` in the build tree:
#   tovrax_<version>_<arch>.deb         component Runtime, under /usr
#   tovrax-dbgsym_<version>_<arch>.deb  component Debug: the build-ID debug file
# cmake/package_docs.cmake adds what Debian expects of a package's documents
# to the staged files before they are packed.

# The packages' changelog is debian/changelog: its latest entry must be this
# version.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^tovrax \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "debian/changelog begins '${changelog_head}', not version ${PROJECT_VERSION}")
endif()

# The packages' times (the ar members, the tar entries, the gzip headers)
# are those of the changelog's latest entry, as the Debian build takes them,
# so that two trees of the same source make the same packages. cpack reads
# SOURCE_DATE_EPOCH; a value in the environment of the cpack run wins.
find_program(TOVRAX_PARSECHANGELOG NAMES dpkg-parsechangelog)
if(TOVRAX_PARSECHANGELOG)
    execute_process(COMMAND ${TOVRAX_PARSECHANGELOG} -l ${PROJECT_SOURCE_DIR}/debian/changelog -STimestamp
        OUTPUT_VARIABLE changelog_epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE changelog_rc)
endif()
if(TOVRAX_PARSECHANGELOG AND changelog_rc EQUAL 0 AND changelog_epoch MATCHES "^[0-9]+$")
    file(WRITE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake
        "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n    set(ENV{SOURCE_DATE_EPOCH} ${changelog_epoch})\nendif()\n")
    set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)
else()
    message(STATUS "Packages: times of the cpack run (no dpkg-parsechangelog to read debian/changelog's)")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovrax)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The tovrax project")
set(CPACK_PACKAGE_CONTACT "The tovrax project")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_docs.cmake)
set(CPACK_TOVRAX_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_TOVRAX_BINARY_DIR ${CMAKE_BINARY_DIR})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Debug)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The tovrax project")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build is packaged for the processor it targets, not the host's.
# (Debian's name for it, textio/linux/<processor>/processor.cmake).
if(CMAKE_CROSSCOMPILING)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TOVRAX_PROCESSOR_DEBIAN})
endif()

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME tovrax)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION math)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
"picks the largest of four products of four integers
tovrax reads four signed 64-bit integers from tovrax.in in the current
directory, forms four products of them and writes the position of the
first largest into tovrax.out. A failed run prints a report naming the
failing check's routine, line and source file.")

set(CPACK_DEBIAN_DEBUG_PACKAGE_NAME tovrax-dbgsym)
set(CPACK_DEBIAN_DEBUG_PACKAGE_SECTION debug)
set(CPACK_DEBIAN_DEBUG_PACKAGE_DEPENDS "tovrax (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEBUG_DESCRIPTION
"debug symbols for tovrax
The line information of /usr/bin/tovrax, under /usr/lib/debug/.build-id
by the program's GNU build ID.")

include(CPack)
