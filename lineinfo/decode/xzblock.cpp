// One .xz block: its header, its LZMA2 data, its padding and its check.
#include <cstring>

#include "lineinfo/debugfile/debuglink.h"
#include "lineinfo/decode/xzinternal.h"

namespace {

// Decodes a block in the order its bytes lie. XzDecodeBlock has ReadBlockHeader check and parse
// the header, hands the data to Lzma2DecodeBlock, holds the sizes used and made to those the
// header gave, then steps over the padding and verifies the check over the output. Only a block
// that passes all of this adds a record to the caller's XzRecords. pos moves during the LZMA2
// decoding, so a block refused afterwards still leaves it advanced.
constexpr uint64_t FilterLzma2 = 0x21;
// No number XzReadNumber accepts can equal this: nine bytes of 7 bits reach 2^63 - 1 at most.
constexpr uint64_t Unstated = ~uint64_t{0};

struct BlockHeader {
    size_t size;
    uint64_t compressed;    // Unstated when not given
    uint64_t uncompressed;  // Unstated when not given
    uint32_t dictSize;
};

inline uint32_t Le32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The dictionary size a code gives: 2 or 3 times a power of two from 4 KiB,
// and 40 for 4 GiB less one.
XzResult DictionarySize(uint8_t code, uint32_t& size)
{
    if (code > 40)
        return XzResult::BadDictionary;
    // Code 0 gives 2 << 11 = 4096, code 1 gives 3 << 11 = 6144, and code 28 gives 2 << 25, exactly
    // the 64 MiB limit. Code 40 needs its own case because 2 << 31 would wrap to 0 and pass the
    // limit.
    size = code == 40 ? 0xFFFFFFFFu : (2u | (code & 1u)) << (code / 2 + 11);
    return size > XzDictionaryLimit ? XzResult::DictionaryTooLarge : XzResult::Ok;
}

// The filter flags of one filter: only LZMA2, once.
XzResult ReadFilter(ByteReader& r, bool& seen, uint32_t& dictSize)
{
    XzResult why;
    uint64_t id, props;
    if (!XzReadNumber(r, id, XzResult::BlockHeaderOverrun, why) ||
        !XzReadNumber(r, props, XzResult::BlockHeaderOverrun, why))
        return why;
    if (id != FilterLzma2)
        return XzResult::UnsupportedFilter;
    if (seen)
        return XzResult::FilterChain;
    seen = true;
    if (props != 1)
        return XzResult::FilterProperties;
    uint8_t code = ReadU8(r);
    if (r.bad)
        return XzResult::BlockHeaderOverrun;
    return DictionarySize(code, dictSize);
}

// The header at p, whose first byte (not 0) gives its size; at most avail
// bytes are there.
XzResult ReadBlockHeader(const uint8_t* p, size_t avail, BlockHeader& h)
{
    // A first byte of 2 gives 12 bytes. As the byte is not 0, the size is at least 8, which keeps
    // the subtractions of 4 and 6 below from wrapping.
    h.size = (size_t{p[0]} + 1) * 4;
    if (h.size > avail)
        return XzResult::InputEnded;
    if (DebugLinkCrc(p, h.size - 4) != Le32(p + h.size - 4))
        return XzResult::BlockHeaderCrc;
    uint8_t flags = p[1];
    if (flags & 0x3C)
        return XzResult::BlockFlags;
    // The reader leaves out the size and flags bytes in front and the four CRC bytes behind, so no
    // field can run into the CRC.
    ByteReader r = MakeReader(p + 2, h.size - 6);
    XzResult why;
    h.compressed = h.uncompressed = Unstated;
    if ((flags & 0x40) && !XzReadNumber(r, h.compressed, XzResult::BlockHeaderOverrun, why))
        return why;
    if (h.compressed == 0)
        return XzResult::ZeroCompressedSize;
    if ((flags & 0x80) && !XzReadNumber(r, h.uncompressed, XzResult::BlockHeaderOverrun, why))
        return why;
    bool seen = false;
    // The low two flag bits hold the number of filters less one, so 0 still reads one filter.
    for (unsigned k = 0; k <= (flags & 3u); k++) {
        why = ReadFilter(r, seen, h.dictSize);
        if (why != XzResult::Ok)
            return why;
    }
    while (!AtEnd(r))
        if (ReadU8(r) != 0)
            return XzResult::HeaderPadding;
    return XzResult::Ok;
}

// The block's check over its bytes.
bool CheckHolds(unsigned kind, const uint8_t* data, size_t size, const uint8_t* check)
{
    switch (kind) {
    case XzCheckCrc32: return DebugLinkCrc(data, size) == Le32(check);
    case XzCheckCrc64: {
        uint64_t crc = XzCrc64Update(0, data, size), stored = 0;
        for (int k = 0; k < 8; k++)
            stored |= uint64_t{check[k]} << (8 * k);
        return crc == stored;
    }
    case XzCheckSha256: {
        uint8_t digest[32];
        XzSha256(data, size, digest);
        return std::memcmp(digest, check, 32) == 0;
    }
    default: return true;
    }
}

}  // namespace

XzResult XzDecodeBlock(LzmaState& s, ByteReader& r, unsigned kind, uint8_t* out, size_t size, size_t& pos,
                       XzRecords& records)
{
    BlockHeader h;
    const uint8_t* p = r.data + r.pos;
    XzResult why = ReadBlockHeader(p, Left(r), h);
    if (why != XzResult::Ok)
        return why;
    Skip(r, h.size);
    size_t left = Left(r);
    // An unstated size is the largest uint64_t and so is never below left. A stated 100 with 40
    // bytes left is not used as the bound either, and running out then reports InputEnded.
    bool stated = h.compressed < left;
    size_t avail = stated ? static_cast<size_t>(h.compressed) : left;
    size_t start = pos, used = 0;
    why = Lzma2DecodeBlock(s, r.data + r.pos, avail, stated, out, size, pos, h.dictSize, used);
    if (why != XzResult::Ok)
        return why;
    // The data may end before its stated size: 100 stated and 90 used is refused here.
    if (h.compressed != Unstated && h.compressed != used)
        return XzResult::CompressedSize;
    size_t made = pos - start;
    if (h.uncompressed != Unstated && h.uncompressed != made)
        return XzResult::UncompressedSize;
    Skip(r, used);
    // Taken before the loop below adds padding to used, because index records leave padding out: a
    // 12-byte header, 30 data bytes and a CRC-32 make 46.
    uint64_t unpadded = h.size + used + XzCheckSize(kind);
    while (used % 4 != 0) {
        uint8_t b = ReadU8(r);
        if (r.bad)
            return XzResult::InputEnded;
        if (b != 0)
            return XzResult::BlockPadding;
        used++;
    }
    unsigned checkSize = XzCheckSize(kind);
    // Only the address is taken here; the bytes are read after r.bad has shown that the whole
    // field is there.
    const uint8_t* check = r.data + r.pos;
    Skip(r, checkSize);
    if (r.bad)
        return XzResult::InputEnded;
    if (!CheckHolds(kind, out + start, made, check))
        return XzResult::Check;
    XzAddRecord(records, unpadded, made);
    return XzResult::Ok;
}
