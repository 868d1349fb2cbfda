#pragma once
#include <cstdint>

#include "lineinfo/dwarf/lineheader.h"
#include "textio/boundedstring.h"

// The source files a line program names (linefiles.cpp).

// Writes the source name of file `index` of the line program into out (cut at
// 254 bytes). `strings` supplies the string sections and bases for the
// header's string forms. False when the index or the entry is unusable.
bool FileName(const Unit& strings, const LineHeader& h, uint64_t index, BoundedString& out);
