#pragma once
#include <cstdint>

#include "lineinfo/debugfile/debugfile.h"
#include "lineinfo/image/image.h"

// What an opening of the line information learned, kept for the later
// lookups of the process: which file held the information (the program
// itself, or the debug file that passed its check), each known by its
// identity, and where the sections lie in it. A later opening that finds
// the same files reads no headers and computes no checksum again.

// Device (volume), file number, size, last-write time and change time: equal
// identities mean the same unchanged file. A file rewritten in place with
// its size and last-write time put back still has a new change time.
struct FileIdentity {
    uint64_t device, inode, size, mtime, ctime;
};

struct KnownSources {
    bool known;
    FileIdentity exe;
    uint64_t exeAnchor;  // the program's link-time anchor, for its load bias
    bool separate;       // the information is in the debug file
    FileIdentity debug;
    char debugPath[DebugPathSize];
    ImageLayout layout;  // of the file holding the information
};

bool SameIdentity(const FileIdentity& a, const FileIdentity& b);
// Keeps what an opening found: the image d of the information, read from
// the file whose bytes start at holder (the program, or the debug file at
// debugPath when debugPath is not null).
void RememberSources(KnownSources& k, const FileIdentity& exe, uint64_t exeAnchor, const DebugImage& d,
                     const uint8_t* holder, const char* debugPath, const FileIdentity& debug);
