#pragma once
#include <cstddef>

#include "lineinfo/lineinfo.h"

// Stores data as the debug section called `name` (n bytes, not zero-ended)
// when it is one the reader uses; other names are ignored.
void PlaceSection(DebugImage& d, const char* name, size_t n, ByteSpan data);
