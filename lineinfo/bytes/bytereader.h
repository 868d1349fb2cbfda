#pragma once
#include <cstddef>
#include <cstdint>

#include "lineinfo/bytes/span.h"

// Bounded little-endian cursor over a byte range. Any read past the end sets
// the sticky error flag, leaves pos at size and yields zero, so callers may
// read a whole record and check `bad` once.
struct ByteReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
    bool bad;
};

// The readers the decoding loops run on are inline: they are most of the
// work of a lookup.
inline ByteReader MakeReader(const uint8_t* data, size_t size)
{
    return ByteReader{data, data ? size : 0, 0, false};
}
inline ByteReader MakeReader(ByteSpan span)
{
    return MakeReader(span.data, span.size);
}

inline size_t Left(const ByteReader& r)
{
    return r.size - r.pos;
}
inline bool AtEnd(const ByteReader& r)
{
    return r.bad || r.pos >= r.size;
}

// Marks the reader bad, at its end.
inline void Fail(ByteReader& r)
{
    r.bad = true;
    r.pos = r.size;
}

inline void SeekTo(ByteReader& r, uint64_t pos)
{
    if (r.bad || pos > r.size)
        return Fail(r);
    r.pos = static_cast<size_t>(pos);
}

// Reader over span starting at offset; bad (and empty) when offset is past the end.
inline ByteReader ReaderAt(ByteSpan span, uint64_t offset)
{
    ByteReader r = MakeReader(span);
    SeekTo(r, offset);
    return r;
}

inline void Skip(ByteReader& r, uint64_t n)
{
    if (r.bad || n > Left(r))
        return Fail(r);
    r.pos += static_cast<size_t>(n);
}

// Unsigned integer of n bytes (0..8).
inline uint64_t ReadUN(ByteReader& r, unsigned n)
{
    if (r.bad || n > 8 || n > Left(r)) {
        Fail(r);
        return 0;
    }
    const uint8_t* p = r.data + r.pos;
    r.pos += n;
    auto at = [p](unsigned i) { return uint64_t{p[i]} << (8 * i); };
    switch (n) {  // the common widths without a loop
    case 1: return p[0];
    case 2: return at(0) | at(1);
    case 4: return at(0) | at(1) | at(2) | at(3);
    case 8: return at(0) | at(1) | at(2) | at(3) | at(4) | at(5) | at(6) | at(7);
    default: {
        uint64_t v = 0;
        for (unsigned i = 0; i < n; ++i)
            v |= at(i);
        return v;
    }
    }
}

inline uint8_t ReadU8(ByteReader& r)
{
    return static_cast<uint8_t>(ReadUN(r, 1));
}
inline uint16_t ReadU16(ByteReader& r)
{
    return static_cast<uint16_t>(ReadUN(r, 2));
}
inline uint32_t ReadU24(ByteReader& r)
{
    return static_cast<uint32_t>(ReadUN(r, 3));
}
inline uint32_t ReadU32(ByteReader& r)
{
    return static_cast<uint32_t>(ReadUN(r, 4));
}
inline uint64_t ReadU64(ByteReader& r)
{
    return ReadUN(r, 8);
}

uint64_t ReadUlebSlow(ByteReader& r);
// Bits beyond 64 are dropped; the encoding is still consumed to its end.
inline uint64_t ReadUleb(ByteReader& r)
{
    if (!r.bad && r.pos < r.size && r.data[r.pos] < 0x80)
        return r.data[r.pos++];
    return ReadUlebSlow(r);
}
int64_t ReadSleb(ByteReader& r);
// Steps over one LEB128 number, signed or not.
inline void SkipLeb(ByteReader& r)
{
    while (!r.bad) {
        if (r.pos >= r.size)
            return Fail(r);
        if (r.data[r.pos++] < 0x80)
            return;
    }
}
// Section offset of 4 or 8 bytes.
inline uint64_t ReadOffset(ByteReader& r, unsigned offsetSize)
{
    return ReadUN(r, offsetSize);
}
// A unit's initial length: 4 bytes, or 0xffffffff and 8 bytes (then
// offsetSize is 8). The reserved values 0xfffffff0 and above set bad.
uint64_t ReadInitialLength(ByteReader& r, uint8_t& offsetSize);
// Zero-ended text at the cursor; returns its start and length and steps over
// the zero. Sets bad and returns nullptr when no zero byte is found.
const char* ReadCString(ByteReader& r, size_t& len);
// Splits off the next n bytes as a child reader and steps over them. When
// fewer than n are left the parent and the child are both bad.
ByteReader ReadChild(ByteReader& r, uint64_t n);

// Zero-ended text at offset in span (a string section); nullptr when the
// offset is out of range or the text runs off the end.
const char* StringAt(ByteSpan span, uint64_t offset, size_t& len);
