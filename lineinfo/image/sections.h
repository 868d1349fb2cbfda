#pragma once
#include <cstddef>

#include "lineinfo/image/image.h"

// How a container stores a section's bytes.
enum class SectionForm {
    Plain,
    ElfCompressed,  // ELF SHF_COMPRESSED: a compression header, then the stream
    Padded,         // PE: as stored in the file, zero bytes to the file alignment after the data
};

// Why PlaceSection left a section out; None when it stored it.
enum class SectionRefusal : uint8_t {
    None,
    UnknownName,     // not a section the reader uses
    NameTooLong,     // a .zdebug_* name longer than the reader's name buffer
    NotPackable,     // the debug link or the build-ID note, stored compressed
    HeaderCut,       // the compression header runs past the section's end
    NoZlibMark,      // a .zdebug_* section that does not start with "ZLIB"
    UnknownPacking,  // a compression header of a kind the reader does not decode
};

// Stores data as the debug section called `name` (n bytes, not zero-ended)
// when it is one the reader uses. A section named .zdebug_* is the
// .debug_* one compressed: "ZLIB", its size in 8 bytes big-endian, then a
// zlib stream. A section left out stays absent; the image is read all the
// same.
SectionRefusal PlaceSection(DebugImage& d, const char* name, size_t n, ByteSpan data,
                            SectionForm form = SectionForm::Plain);

// The span of slot i (a SectionSlot) of d.
const ByteSpan& SpanAt(const DebugImage& d, int i);
ByteSpan& SpanAt(DebugImage& d, int i);
