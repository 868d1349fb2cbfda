#pragma once
#include <cstddef>
#include <cstdint>

#include "lineinfo/debugfile/debugfile.h"
#include "lineinfo/image/image.h"

// The file that entries and strings shared by several programs were moved
// to: where an image says it is (.gnu_debugaltlink, or .debug_sup), the
// places it may be, and whether a file found at one is the one named
// (altlink.cpp; the places in debugfile.cpp, beside the debug file's).
// Functions over names and bytes; the caller opens the files.

struct AltLink {
    const char* path;  // as written: absolute, or relative to the directory of the file naming it
    size_t pathlen;
    ByteSpan buildId;  // the named file's build ID (.debug_sup: its checksum)
};

// Why the file an image names was not used; None when it was.
enum class AltRefusal : uint8_t {
    None,
    NoLink,              // the image names no such file
    PathUnended,         // the path has no zero byte after it
    NoBuildId,           // nothing follows the path: no build ID to check the file by
    SupCut,              // .debug_sup ends before its fields do
    SupVersion,          // a .debug_sup version other than 5
    SupIsSupplementary,  // the image says it is itself the shared file
    NotFound,            // no place holds a file that can be opened
    NotImage,            // the file found is neither ELF nor PE
    OtherBuildId,        // neither its build ID nor its own .debug_sup's checksum is the one named
    NoEntries,           // it holds no .debug_info
    Undecodable,         // its compressed sections do not decode
};

// The file the image names, from .gnu_debugaltlink (a zero-ended path,
// then the build ID) or .debug_sup (version 5, not itself supplementary, a
// zero-ended path, then the build ID's size and bytes).
AltRefusal ReadAltLink(const DebugImage& d, AltLink& out);

// The places in the order they are tried: the path as written, joined to
// dir (the directory of the file naming it, dirlen bytes with its final
// separator) when not absolute; then by the build ID, as NN/REST.debug
// under <root>/usr/lib/debug/.build-id/ (root null for none). A place
// whose path would not fit is left out. byBuildId is set for every place:
// the file must carry the named build ID wherever it is found.
void AltFilePlaces(const char* dir, size_t dirlen, const AltLink& link, const char* root, DebugPlaces& out);

// Whether the file is the one named: an image carrying the named build ID
// (or, for a .debug_sup link, a .debug_sup of its own that says it is the
// shared file, with the named checksum) and holding entries. out receives
// its image.
AltRefusal CheckAltFile(const uint8_t* data, size_t size, const AltLink& link, DebugImage& out);
