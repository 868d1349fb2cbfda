#pragma once
#include <cstddef>
#include <cstdint>

#include "lineinfo/image/image.h"

// A stripped program's separate debug file: the places it may be, and
// whether a file found at one is the right one. Functions over names and
// bytes; the caller opens the files.

inline constexpr size_t DebugPathSize = 1024;  // a place's path with its ending zero
inline constexpr int DebugPlacesMax = 5;

struct DebugPlace {
    char path[DebugPathSize];
    bool byBuildId;  // the file must carry the program's build ID; else the link's checksum
};

struct DebugPlaces {
    DebugPlace place[DebugPlacesMax];
    int count;
};

// The places in the order they are tried:
//  1. by a build ID of 2 bytes or more, as NN/REST.debug (NN its first byte
//     in lower-case hex, REST the others) under <dir>../lib/debug/.build-id/,
//     then under <root>/usr/lib/debug/.build-id/;
//  2. by the debug link's file name: <dir>NAME, <dir>.debug/NAME, then
//     <root>/usr/lib/debug<dir>NAME when dir is absolute.
// dir is the program's directory with its final separator, dirlen bytes
// (none when the program was named without one); an empty buildId or link
// gives no places of its kind; root (null for none) is put before
// /usr/lib/debug. A place whose path would not fit is left out.
void DebugFilePlaces(const char* dir, size_t dirlen, ByteSpan buildId, const char* link, size_t linklen,
                     const char* root, DebugPlaces& out);

// Reads an ELF or PE image; false when the bytes are neither.
bool ReadAnyImage(const uint8_t* data, size_t size, DebugImage& out);

// Whether the file is the program's debug file: an image holding line
// information and carrying the program's build ID (byBuildId) or, when
// named by the link, whose checksum is the one the link gives and whose
// build ID, when both carry one, is the program's. The checksum is one pass
// over the whole file, so it comes last, only for a file whose headers,
// sections and build ID were read. out receives the file's image.
bool CheckDebugFile(const uint8_t* data, size_t size, const DebugImage& exe, bool byBuildId, uint32_t crc,
                    DebugImage& out);
