#pragma once
#include <cstdint>

#include "textio/boundedstring.h"

// The line-information module: report lines that name the routine, the
// line and the source file of an address, from the program's own debug
// information.

BoundedString StabBackTraceStr(void* address);
// "  $" and the address, then "  routine", then ", " (after a routine),
// " line N" (when N is known) and " of source" (when the source is known).
BoundedString FormatLine(void* address, const BoundedString& routine, const BoundedString& source, int32_t line);
// False when the line information is unusable or cannot be opened; true
// otherwise, even when nothing was found for the address.
bool GetLineInfo(void* address, BoundedString& routine, BoundedString& source, int32_t& line);

// The faulting instruction of a processor fault, set by the fault path as it
// raises the error. Report lines hold return addresses and are looked up one
// byte before them; the line for this address is looked up at the address
// itself. The next formatted line clears it.
extern void* LineInfoFaultAddr;

// How many times a debug file's checksum was computed in this process.
uint32_t DebugFileChecksums();
// How many times compressed sections were decoded in this process, and
// where the decoded ones kept for later lookups lie (null when none are).
uint32_t DebugImageDecodings();
const void* DecodedSectionsAt();

void LineInfoInit();
void LineInfoFinal();

// Where the line information is read from: null means the running
// executable. Tests point it elsewhere, and such a file is read as if
// loaded at its link-time addresses; the program never sets it.
extern const char* LineInfoFile;
// Put before "/usr/lib/debug" where debug files are looked for: empty in
// the program; tests point it at a directory of their own.
extern const char* LineInfoDebugRoot;
// Called inside each lookup once its source is open; null in the program.
// Tests use it to raise a run-time error in the middle of a lookup.
extern void (*LineInfoProbe)(void* address);
