/*
 * Decodes the variable-length items of the debug data: LEB128 numbers, zero-ended text, child
 * ranges and unit lengths. Room is checked before a byte is touched, and failure shows in the
 * reader's sticky bad flag, so a caller can decode several items and test once.
 */
#include "lineinfo/bytes/bytereader.h"

// Whether n more bytes are left; fails the reader when not.
static bool HasRoom(ByteReader& r, uint64_t n)
{
    // Compared with what is left, not added to pos, since a huge n could wrap the sum.
    if (r.bad || n > Left(r)) {
        Fail(r);
        return false;
    }
    return true;
}

uint64_t ReadUlebSlow(ByteReader& r)
{
    uint64_t v = 0;
    unsigned shift = 0;
    while (HasRoom(r, 1)) {
        uint8_t b = r.data[r.pos++];
        // Shifting by 64 or more is undefined, so later groups are consumed but dropped.
        if (shift < 64)
            v |= uint64_t{b & 0x7fu} << shift;
        shift += 7;
        if ((b & 0x80) == 0)
            return v;
    }
    return 0;
}

int64_t ReadSleb(ByteReader& r)
{
    uint64_t v = 0;
    unsigned shift = 0;
    while (HasRoom(r, 1)) {
        uint8_t b = r.data[r.pos++];
        if (shift < 64)
            v |= uint64_t{b & 0x7fu} << shift;
        shift += 7;
        if ((b & 0x80) == 0) {
            // Bit 6 of the last byte is the sign: the single byte 0x7f leaves shift at 7, and
            // setting the bits above gives -1.
            if (shift < 64 && (b & 0x40))
                v |= ~uint64_t{0} << shift;
            return static_cast<int64_t>(v);
        }
    }
    return 0;
}

const char* ReadCString(ByteReader& r, size_t& len)
{
    len = 0;
    if (r.bad)
        return nullptr;
    for (size_t i = r.pos; i < r.size; ++i) {
        if (r.data[i] == 0) {
            const char* s = reinterpret_cast<const char*>(r.data + r.pos);
            len = i - r.pos;
            r.pos = i + 1;
            return s;
        }
    }
    Fail(r);
    return nullptr;
}

ByteReader ReadChild(ByteReader& r, uint64_t n)
{
    ByteReader c{nullptr, 0, 0, true};
    if (!HasRoom(r, n))
        return c;
    c = MakeReader(r.data + r.pos, static_cast<size_t>(n));
    r.pos += static_cast<size_t>(n);
    return c;
}

const char* StringAt(ByteSpan span, uint64_t offset, size_t& len)
{
    ByteReader r = ReaderAt(span, offset);
    return ReadCString(r, len);
}

uint64_t ReadInitialLength(ByteReader& r, uint8_t& offsetSize)
{
    offsetSize = 4;
    uint64_t len = ReadU32(r);
    if (len == 0xffffffffu) {
        offsetSize = 8;
        len = ReadU64(r);
    } else if (len >= 0xfffffff0u) {
        Fail(r);
        return 0;
    }
    return len;
}
