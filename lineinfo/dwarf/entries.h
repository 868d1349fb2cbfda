#pragma once
#include <cstdint>

#include "lineinfo/dwarf/unitheader.h"

// The attributes of one entry that the lookup needs, as stored.
struct EntryFacts {
    uint64_t offset;  // of the entry in .debug_info
    uint64_t tag;     // 0 for a null entry (end of a sibling list)
    bool hasChildren;
    AttrValue name, lowPc, highPc, ranges, stmtList, declaration, origin, sibling;
    AttrValue import;  // of an imported unit: the unit entry it brings in
};

// Reads the entry at the cursor and leaves the cursor after it. False when
// the entry cannot be decoded (unknown abbreviation or form, truncation).
bool ReadEntry(const Unit& u, ByteReader& data, EntryFacts& e);
// The same, except that an entry whose tag `wanted` refuses is stepped over
// whole where its values have a known size, with only its offset, tag and
// children flag filled.
bool ReadEntryIf(const Unit& u, ByteReader& data, EntryFacts& e, bool (*wanted)(uint64_t tag));

// Whether the entry's code ranges (lowPc/highPc or ranges) contain target.
// Ranges that start at 0 or at a tombstone are ignored.
bool EntryContains(const Unit& u, const EntryFacts& e, uint64_t target);

// Whether target lies in the range list at `list` (.debug_ranges for units
// before version 5, .debug_rnglists otherwise).
bool RangesContain(const Unit& u, const AttrValue& list, uint64_t target);
