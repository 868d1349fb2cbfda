#pragma once
#include <cstdint>

#include "lineinfo/bytes/bytereader.h"
#include "lineinfo/dwarf/abbrev.h"

// The attributes of one entry, read in step with its declaration (attrs.cpp).

// Walks the attributes of one entry: (attribute, form) pairs from .debug_abbrev in
// step with the values in .debug_info.
struct AttrCursor {
    ByteReader list;
    ByteReader* data;
    UnitShape shape;
    bool failed;
    uint64_t form;  // of the attribute NextAttrName gave
    int64_t implicit;
};

AttrCursor StartAttrs(const Unit& u, const Abbrev& a, ByteReader& data);
// True with the next attribute's name; false at the end of the list or on
// failure (then `failed` is set). Its value is then read into its place, or
// stepped over.
bool NextAttrName(AttrCursor& c, uint64_t& name);
bool ReadAttrValue(AttrCursor& c, AttrValue& value);
// Steps over the value of the attribute NextAttrName gave, undecoded.
bool SkipAttrValue(AttrCursor& c);
