#pragma once
#include <cstdint>

#include "lineinfo/dwarf/entries.h"
#include "textio/boundedstring.h"

// Writes the unqualified name of the outermost routine (a subprogram entry,
// not an inlined copy) of the unit whose code covers target. False when none
// covers it or the unit cannot be decoded.
bool FindRoutine(const Unit& u, uint64_t target, BoundedString& out);

// Writes the entry's name, following the reference to its declaration or abstract origin
// when it has none itself; cut before the first ':' and at 254 bytes.
bool EntryName(const Unit& u, const EntryFacts& e, BoundedString& out);
