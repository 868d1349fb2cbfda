#pragma once
#include <cstdint>

#include "lineinfo/bytes/bytereader.h"

// Shape of the unit a value is read in.
struct UnitShape {
    uint16_t version;
    uint8_t addrSize;    // 4 or 8
    uint8_t offsetSize;  // 4 (32-bit format) or 8 (64-bit format)
};

// One attribute value as stored: `u` holds the constant, address, offset,
// reference or index; `bytes`/`len` the inline text (without its zero) or
// the block.
struct AttrValue {
    uint64_t form;
    uint64_t u;
    const uint8_t* bytes;
    uint64_t len;
};

// Reads a value of the given form. implicitConst is the constant stored in
// the abbreviation for the implicit-constant form. False for an unknown form
// or a read past the end: the rest of the unit cannot be decoded.
bool ReadForm(ByteReader& r, uint64_t form, int64_t implicitConst, const UnitShape& shape, AttrValue& out);

// Steps over a value of the given form without decoding it; fails exactly
// where ReadForm would.
bool SkipForm(ByteReader& r, uint64_t form, const UnitShape& shape);
// Whether values of the form take the same number of bytes, n, whatever
// the data (0 for those stored in the abbreviation or implied).
bool FixedFormSize(uint64_t form, const UnitShape& shape, unsigned& n);

bool IsStringForm(uint64_t form);
bool IsStrxForm(uint64_t form);
bool IsAddrxForm(uint64_t form);
bool IsConstantForm(uint64_t form);
// Unit-relative references (ref1..refUdata).
bool IsUnitRefForm(uint64_t form);
