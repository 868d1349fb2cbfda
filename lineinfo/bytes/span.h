#pragma once
#include <cstddef>
#include <cstdint>

// A range of bytes already in memory: a section, a field, a stream. The
// bottom of the reader: it includes nothing of the project.
struct ByteSpan {
    const uint8_t* data;
    size_t size;
};
