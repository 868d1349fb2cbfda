#pragma once
#include <cstddef>

#include "lineinfo/lineinfo.h"

// How a container stores a section's bytes.
enum class SectionForm {
    Plain,
    ElfCompressed,  // ELF SHF_COMPRESSED: a compression header, then the stream
    Padded,         // PE: as stored in the file, zero bytes to the file alignment after the data
};

// Stores data as the debug section called `name` (n bytes, not zero-ended)
// when it is one the reader uses; other names are ignored. A section named
// .zdebug_* is the .debug_* one compressed: "ZLIB", its size in 8 bytes
// big-endian, then a zlib stream. A compressed section whose header cannot
// be read, or whose kind is unknown, stays absent.
void PlaceSection(DebugImage& d, const char* name, size_t n, ByteSpan data,
                  SectionForm form = SectionForm::Plain);

// The span of slot i of d, in the order of DebugImage's fields (the order of
// its `packed` records).
ByteSpan& SpanAt(DebugImage& d, int i);
