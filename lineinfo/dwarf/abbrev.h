#pragma once
#include <cstdint>

#include "lineinfo/dwarf/unitheader.h"

// A unit's abbreviation table: its declarations found by code (abbrev.cpp).

// An abbreviation: the entry's tag, whether children follow, and where its
// list of (attribute, form) pairs starts in .debug_abbrev.
struct Abbrev {
    uint64_t tag;
    bool hasChildren;
    uint64_t attrs;
    // The size of the entry's values plus one when every form has a fixed
    // size in the unit's shape; 0 when they must be read to be stepped over.
    uint32_t valuesSize;
};

// Finds a declaration by its code, of any value, in the unit's table: among
// the first few declarations directly, else through the table's index,
// which it builds when the lookup has not yet, and for a code the index has
// no slot for by a scan of the table. Table bytes stepped over are charged
// to the lookup's budget (lineinfo/dwarf/budget.h).
bool FindAbbrev(const Unit& u, uint64_t code, Abbrev& out);
// Indexes the unit's abbreviation table unless the lookup has already, so
// that the FindAbbrev calls for the entries of every unit that uses the
// table find their codes directly. The indexes of the tables a lookup has
// read (a few hundred, 16384 codes in all) are kept together in static
// state: not reentrant.
void IndexAbbrevs(const Unit& u);
// Drops the indexes. Each lookup starts so: the bytes an index was built
// from may be gone by the next lookup, and others put at the same place.
void ForgetAbbrevIndex();
