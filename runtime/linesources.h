#pragma once
#include <cstdint>

#include "lineinfo/debugfile/altlink.h"
#include "lineinfo/debugfile/knownsources.h"
#include "lineinfo/image/image.h"
#include "textio/os.h"

// The sources of the line information for one lookup: the running
// program's file and, when it is stripped, its separate debug file, both
// mapped. A completed lookup closes them; one that finds the information
// unusable or is interrupted leaves them to the finalization or to the end
// of the process.

// What an opening of the sources found: they are open; they cannot be
// opened now (the program's file cannot be mapped, or a known debug file
// is gone), which a later lookup may try again; or they opened but hold no
// line information, which holds for the rest of the process.
enum class Opening { Open, NotNow, Never };

// Opens the sources: d is the image of the information and bias what the
// program was moved by since link time, when Open. When the information
// names a file its shared entries were moved to, that file is mapped too
// and d.alt is its image: found and checked by the first opening, and again
// once the file found is gone or changed; a refusal holds while the
// information is in the same files.
Opening OpenLineSources(DebugImage& d, uint64_t& bias);
void CloseLineSources();
// Puts the decoded bytes of d's compressed sections in place, decoding
// them unless an earlier lookup of the same files did; so too those of the
// shared file, which is left aside (Undecodable) when they do not decode.
// False when the information's own do not decode (or no memory is given
// for them): the information is then unusable.
bool UnpackLineSources(DebugImage& d);
// Why the last opening did not use a shared file (None when it did).
AltRefusal AltFileRefusal();
// Closes the sources and releases the decoded sections: the module's end.
void ReleaseLineSources();
// Where the decoded sections kept for later lookups lie (null when none
// are); the tests read it beside SectionDecodings (lineinfo/workcounts.h).
const void* DecodedSectionsAt();

// What the symbol lookup shares with the sources: the program's file mapped
// into m (the test seam's file in its place), a mapped file's identity, and
// the load bias of an image linked at anchor.
bool MapProgramFile(MappedFile& m);
FileIdentity SourceIdentity(const MappedFile& m);
uint64_t SourceLoadBias(uint64_t anchor);
