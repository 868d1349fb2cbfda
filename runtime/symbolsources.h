#pragma once
#include <cstdint>

#include "textio/boundedstring.h"

// The routine of an address from the running program's own symbol table,
// for a program whose line information is absent or unusable. The table
// is the program's: it describes the program's addresses, and a debug file
// split off it holds the same. Each lookup maps the program's file and
// closes it again; where the table lies is kept for the later lookups of
// the process while the file is the same.

// Names the routine holding address: the instruction itself when exact,
// else the call before a return address. routine is empty when no routine
// holds it. False when the program's file holds no symbol table, which
// holds for the rest of the process, or cannot be mapped now.
bool SymbolRoutineAt(void* address, bool exact, BoundedString& routine);
