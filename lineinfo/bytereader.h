#pragma once
#include <cstddef>
#include <cstdint>

#include "lineinfo/lineinfo.h"

// Bounded little-endian cursor over a byte range. Any read past the end sets
// the sticky error flag, leaves pos at size and yields zero, so callers may
// read a whole record and check `bad` once.
struct ByteReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
    bool bad;
};

ByteReader MakeReader(ByteSpan span);
ByteReader MakeReader(const uint8_t* data, size_t size);
// Reader over span starting at offset; bad (and empty) when offset is past the end.
ByteReader ReaderAt(ByteSpan span, uint64_t offset);

inline size_t Left(const ByteReader& r) { return r.size - r.pos; }
inline bool AtEnd(const ByteReader& r) { return r.bad || r.pos >= r.size; }

uint8_t ReadU8(ByteReader& r);
uint16_t ReadU16(ByteReader& r);
uint32_t ReadU24(ByteReader& r);
uint32_t ReadU32(ByteReader& r);
uint64_t ReadU64(ByteReader& r);
// Unsigned integer of n bytes (0..8).
uint64_t ReadUN(ByteReader& r, unsigned n);
uint64_t ReadUleb(ByteReader& r);
int64_t ReadSleb(ByteReader& r);
// Section offset of 4 or 8 bytes.
inline uint64_t ReadOffset(ByteReader& r, unsigned offset_size) { return ReadUN(r, offset_size); }
// A unit's initial length: 4 bytes, or 0xffffffff and 8 bytes (then
// offset_size is 8). The reserved values 0xfffffff0 and above set bad.
uint64_t ReadInitialLength(ByteReader& r, uint8_t& offset_size);
void Skip(ByteReader& r, uint64_t n);
void SeekTo(ByteReader& r, uint64_t pos);
// Zero-ended text at the cursor; returns its start and length and steps over
// the zero. Sets bad and returns nullptr when no zero byte is found.
const char* ReadCString(ByteReader& r, size_t& len);
// Splits off the next n bytes as a child reader and steps over them. When
// fewer than n are left the parent and the child are both bad.
ByteReader ReadChild(ByteReader& r, uint64_t n);

// Zero-ended text at offset in span (a string section); nullptr when the
// offset is out of range or the text runs off the end.
const char* StringAt(ByteSpan span, uint64_t offset, size_t& len);
