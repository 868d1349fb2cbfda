#pragma once
#include <cstdint>

#include "textio/boundedstring.h"

// The line-information module: report lines that name the routine, the
// line and the source file of an address, from the program's own debug
// information.

BoundedString StabBackTraceStr(void* address);
// "  $" and the address, then "  routine", then ", " (after a routine),
// " line N" (when N is known) and " of source" (when the source is known).
BoundedString FormatLine(void* address, const BoundedString& routine, const BoundedString& source,
                         int32_t line);
// False when the line information is unusable or cannot be opened; true
// otherwise, even when nothing was found for the address.
bool GetLineInfo(void* address, BoundedString& routine, BoundedString& source, int32_t& line);

void LineInfoInit();
void LineInfoFinal();

// What tests put in place of the program's own sources. The program never
// fills it in: all empty, the line information is the running program's.
struct LineInfoSeams {
    // Read this file instead, as if loaded at its link-time addresses.
    const char* file;
    // Put before "/usr/lib/debug" where debug files are looked for.
    const char* debugRoot;
    // Called inside each lookup once its sources are open, say to raise a
    // run-time error in the middle of a lookup.
    void (*probe)(void* address);
};
extern LineInfoSeams LineInfoTestSeams;
