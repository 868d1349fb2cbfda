#pragma once
#include <cstdint>

#include "lineinfo/symbols/embedded.h"
#include "textio/boundedstring.h"

// The routine of an address from the running program's own symbol tables,
// for a program whose line information is absent or unusable. The tables
// are the program's: they describe the program's addresses, and a debug
// file split off it holds the same. Each lookup maps the program's file and
// closes it again; where the tables lie is kept for the later lookups of
// the process while the file is the same.
//
// The tables are asked in turn, the first that names a routine answering:
// the program's .symtab (all its routines, when it was not stripped of
// them), then the one embedded in .gnu_debugdata (the function symbols a
// distribution keeps in a stripped program), then .dynsym (the exported
// ones alone) or a PE image's COFF table. The embedded table is decoded at
// the first lookup that needs it, into memory of the process's own, and
// kept for the later lookups while the program's file is the same.

// Names the routine holding address: the instruction itself when exact,
// else the call before a return address. routine is empty when no routine
// holds it. False when the program's file holds no symbol table, which
// holds for the rest of the process, or cannot be mapped now.
bool SymbolRoutineAt(void* address, bool exact, BoundedString& routine);
// Why the embedded table was not used at the last decoding that was tried
// (NoSection before any was).
EmbeddedReason EmbeddedTableReason();
// Releases the decoded embedded table: the module's end.
void ReleaseSymbolSources();
