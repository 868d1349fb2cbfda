#pragma once
#include <cstdint>

#include "lineinfo/dwarf/unitheader.h"

// The header of a line program in .debug_line (lineheader.cpp).

// Header of one line program in .debug_line; positions are section offsets.
struct LineHeader {
    UnitShape shape;   // version, address size (8 unless the header says), offset size
    uint64_t end;      // one past the unit
    uint64_t program;  // first opcode
    uint8_t minInstLength;
    uint8_t maxOps;
    int8_t lineBase;
    uint8_t lineRange;
    uint8_t opcodeBase;
    uint64_t opcodeLengths;  // standardOpcodeLengths array
    // Before version 5: the includeDirectories and fileNames lists.
    // Version 5: the entry lists; each preceded in the header by its format.
    uint64_t dirs, files;
    uint64_t dirFormat, fileFormat;
    uint8_t dirFormatCount, fileFormatCount;
    uint64_t dirCount, fileCount;
};

// Why ReadLineHeader refused a line program; None when it can be run.
enum class LineRefusal : uint8_t {
    None,
    LengthUnreadable,     // the unit length is cut short or a reserved value
    LengthPastEnd,        // the unit runs past the section's end
    TooShortForHeader,    // the length leaves no room for the smallest header
    UnknownVersion,       // a version other than 2 to 5
    BadAddressSize,       // version 5: an address size other than 4 or 8
    HeaderLengthPastEnd,  // the header length runs past the unit's end
    HeaderCut,            // the header's fields or tables run past the unit's end
    ZeroLineRange,        // line_range 0: a divisor of the special opcodes
    ZeroMaxOps,           // maximum_operations_per_instruction 0: a divisor of the address advance
    ZeroOpcodeBase,       // opcode_base 0: no room for the standard opcodes' lengths
    UnknownEntryForm,     // version 5: a directory entry of a form the reader cannot step over
};

// Reads the line program header at offset. next receives the offset of the
// following unit (the section size when the length is unusable or leaves no
// room for a header, which ends a scan).
LineRefusal ReadLineHeader(ByteSpan line, uint64_t offset, LineHeader& h, uint64_t& next);
