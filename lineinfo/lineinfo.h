#pragma once
#include <cstddef>
#include <cstdint>

#include "lineinfo/image/image.h"
#include "textio/boundedstring.h"

// Reads the program's own line information: for a code address, the routine,
// source file and line. Functions over bytes already in memory: no OS
// calls, no heap, no exceptions, small stack, so they may run in the fault
// handler on its own stack. They keep static state, one call at a time,
// not reentrant: a lookup's budget (dwarf/budget.cpp) and the indexes of
// the abbreviation tables it read, about 130 KB (dwarf/abbrev.cpp); the
// CRC-32 and CRC-64 tables, built at the first checksum of each kind
// (bytes/crc.h, used by debugfile/debuglink.cpp and decode/xzcrc64.cpp); the
// fixed zlib tables built at the first fixed block (decode/inflate.cpp); the
// Zstandard decoder's tables and literal buffer, about 145 KB
// (decode/zstd.cpp); the xz decoder's LZMA probability model, about 28 KB
// (decode/xz.cpp); and the work counts of workcounts.h. What the run-time
// keeps between lookups (the known sources, the unusable flag, the shared
// file, the decoded embedded symbol table) is in runtime/linesources.cpp,
// symbolsources.cpp and lineinfounit.cpp.

struct LineAnswer {
    BoundedString routine;  // unqualified name of the outermost routine
    BoundedString source;   // file of the line, as recorded by the compiler
    int32_t line;           // 0 when unknown
};

// Resolves a link-time address (already minus the load bias). The address is
// a return address: the answer describes the instruction just before it.
// Returns false when the line information is unusable as a whole (no
// .debug_line at all), true otherwise even if nothing was found (then routine
// and source are empty and line is 0). The routine comes from the unit
// entries and the line and source from the line program, so either may be
// given without the other: a routine whose code no line row covers, or a
// line row outside every known routine. Both texts are cut at 254 bytes and
// followed by a zero byte.
bool LookupLine(const DebugImage& d, uint64_t address, LineAnswer& out);
// The same for the instruction at `instruction` itself, such as the one a
// processor fault stopped at.
bool LookupCode(const DebugImage& d, uint64_t instruction, LineAnswer& out);
