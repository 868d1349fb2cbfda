#pragma once
#include <cstdint>

#include "lineinfo/debugfile/altlink.h"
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

// The file the information's shared entries were moved to, as the opening
// that searched for it found it: kept while the information is in the same
// files. Found, it is known by where it was found, its identity and where
// its sections lie, and its decoded sections are kept beside; refused, the
// refusal holds for the rest of the process, as a missing debug file does.
struct KnownAltFile {
    bool searched;
    AltRefusal why;  // None when found and checked
    char path[DebugPathSize];
    FileIdentity identity;
    ImageLayout layout;
};

// Keeps a search's outcome: why it refused, or (why None) the image alt of
// the file at path with the given identity, whose bytes start at holder.
void RememberAltFile(KnownAltFile& k, AltRefusal why, const char* path, const FileIdentity& identity,
                     const DebugImage& alt, const uint8_t* holder);
