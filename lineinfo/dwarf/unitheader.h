#pragma once
#include <cstdint>

#include "lineinfo/dwarf/forms.h"
#include "lineinfo/image/image.h"

// The units of .debug_info: their headers, and the values of a unit entry
// that the other entries' values depend on (unitheader.cpp).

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

// Finds the unit containing a .debug_info offset (for cross-unit references).
bool UnitContaining(const DebugImage& d, uint64_t offset, Unit& u);
// Reads the unit entry and fills the unit's bases.
bool ReadUnitBases(Unit& u);
