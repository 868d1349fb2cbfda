#pragma once
#include <cstddef>
#include <cstdint>

#include "lineinfo/dwarf/unitheader.h"

// What a value read in some form stands for: a string, an address, an entry
// (formvalues.cpp).

// Text of a string-class value, from the unit's image or the file its
// strings were moved to; nullptr when it cannot be resolved.
const char* FormText(const Unit& u, const AttrValue& v, size_t& len);
// Address of an address-class value (addr or addrx*); false when unresolvable.
bool FormAddress(const Unit& u, const AttrValue& v, uint64_t& addr);
// Offset in .debug_info of the entry a reference value points at, within
// the unit's image.
bool FormReference(const Unit& u, const AttrValue& v, uint64_t& offset);
// An entry anywhere: the image whose .debug_info holds it, and its offset.
struct EntryRef {
    const DebugImage* image;
    uint64_t offset;
};
// The entry a reference value points at: in the unit's image, or in the
// file its entries were moved to (DebugImage::alt); false when that file
// was not found.
bool FormEntry(const Unit& u, const AttrValue& v, EntryRef& out);
// The all-ones address (and all-ones minus one) marks code dropped by the
// linker; so does a start address of 0.
bool IsDiscardedStart(uint64_t start, uint8_t addrSize);
