#pragma once
#include <cstdint>

#include "lineinfo/dwarf/lineheader.h"

// The row of a line program that holds an address (findrow.cpp).

struct LineRow {
    uint64_t file;
    int64_t line;
};

// Runs the line program looking for the row whose code covers target: the
// row with the greatest address <= target in a sequence that goes past
// target. False when no row covers it.
bool FindRow(ByteSpan line, const LineHeader& h, uint64_t target, LineRow& row);
