#pragma once
#include <cstdint>

#include "lineinfo/units.h"

// Header of one line program in .debug_line; positions are section offsets.
struct LineHeader {
    UnitShape shape;  // version, address size (8 unless the header says), offset size
    uint64_t end;     // one past the unit
    uint64_t program;  // first opcode
    uint8_t min_inst_length;
    uint8_t max_ops;
    int8_t line_base;
    uint8_t line_range;
    uint8_t opcode_base;
    uint64_t opcode_lengths;  // standard_opcode_lengths array
    // Before version 5: the include_directories and file_names lists.
    // Version 5: the entry lists; each preceded in the header by its format.
    uint64_t dirs, files;
    uint64_t dir_format, file_format;
    uint8_t dir_format_count, file_format_count;
    uint64_t dir_count, file_count;
};

// Reads the line program header at offset. next receives the offset of the
// following unit (the section size when the length is unusable or leaves no
// room for a header, which ends a scan). False when this unit cannot be used.
bool ReadLineHeader(ByteSpan line, uint64_t offset, LineHeader& h, uint64_t& next);

struct LineRow {
    uint64_t file;
    int64_t line;
};

// Runs the line program looking for the row whose code covers target: the
// row with the greatest address <= target in a sequence that goes past
// target. False when no row covers it.
bool FindRow(ByteSpan line, const LineHeader& h, uint64_t target, LineRow& row);

// Writes the source name of file `index` of the line program into out (cut at
// 254 bytes). `strings` supplies the string sections and bases for the
// header's string forms. False when the index or the entry is unusable.
bool FileName(const Unit& strings, const LineHeader& h, uint64_t index, BoundedString& out);
