#pragma once
#include <cstdint>

#include "lineinfo/bytes/bytereader.h"
#include "lineinfo/dwarf/forms.h"
#include "lineinfo/lineinfo.h"

// One unit of .debug_info, with the values of its unit entry that the other
// entries' values depend on.
struct Unit {
    const DebugImage* image;
    UnitShape shape;
    uint8_t unitType;       // version 5 unit type; compile unit for older versions
    uint64_t offset;        // of the unit header in .debug_info
    uint64_t end;           // one past the unit's last byte
    uint64_t firstEntry;    // offset of the unit entry
    uint64_t abbrevOffset;  // of the unit's abbreviation table in .debug_abbrev
    uint64_t strOffsetsBase;
    uint64_t addrBase;
    uint64_t rnglistsBase;
    uint64_t baseAddress;  // lowPc of the unit entry, base of its range lists
};

// Why ReadUnitHeader refused a unit; None when it can be used.
enum class UnitRefusal : uint8_t {
    None,
    LengthUnreadable,   // the initial length is cut short or a reserved value
    LengthPastEnd,      // the unit runs past the section's end
    TooShortForHeader,  // the length leaves no room for the smallest header
    UnknownVersion,     // a version other than 2 to 5
    NotCompileUnit,     // a version 5 unit type other than a full or partial compile unit
    HeaderCut,          // the header runs past the unit's length
    BadAddressSize,     // an address size other than 4 or 8
};

// Reads the unit header at offset. next receives the offset of the following
// unit (the section size when the length is unusable or leaves no room for
// a header, which ends a scan).
UnitRefusal ReadUnitHeader(const DebugImage& d, uint64_t offset, Unit& u, uint64_t& next);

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
// the first few declarations directly, else through the index, which it
// builds for this table when it holds another, and for a code the index has
// no slot for by a scan of the table. Table bytes stepped over are charged
// to the lookup's budget (lineinfo/dwarf/budget.h).
bool FindAbbrev(const Unit& u, uint64_t code, Abbrev& out);
// Indexes the unit's abbreviation table, so that the FindAbbrev calls for
// the unit's entries that follow find their codes directly. There is one
// index, kept in static state: not reentrant.
void IndexAbbrevs(const Unit& u);
// Drops the index. Each lookup starts so: the bytes an index was built from
// may be gone by the next lookup, and others put at the same place.
void ForgetAbbrevIndex();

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

// Text of a string-class value; nullptr when it cannot be resolved.
const char* FormText(const Unit& u, const AttrValue& v, size_t& len);
// Address of an address-class value (addr or addrx*); false when unresolvable.
bool FormAddress(const Unit& u, const AttrValue& v, uint64_t& addr);
// Offset in .debug_info of the entry a reference value points at.
bool FormReference(const Unit& u, const AttrValue& v, uint64_t& offset);
// Finds the unit containing a .debug_info offset (for cross-unit references).
bool UnitContaining(const DebugImage& d, uint64_t offset, Unit& u);
// Reads the unit entry and fills the unit's bases.
bool ReadUnitBases(Unit& u);

// The all-ones address (and all-ones minus one) marks code dropped by the
// linker; so does a start address of 0.
bool IsDiscardedStart(uint64_t start, uint8_t addrSize);
