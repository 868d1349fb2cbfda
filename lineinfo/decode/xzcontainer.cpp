// The .xz container's own records: variable-length numbers, the stream
// header and footer, and the index.
#include <cstring>

#include "lineinfo/debugfile/debuglink.h"
#include "lineinfo/decode/xzinternal.h"

namespace {

// Reads the container's fields around the blocks and refuses those whose magic, CRC-32 or padding
// does not hold. XzReadIndex passes each pair of numbers to XzAddRecord, as XzDecodeBlock does for
// each decoded block, so both sides build an XzRecords the same way and can be compared without a
// list.
inline uint32_t Le32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

bool XzReadNumber(ByteReader& r, uint64_t& v, XzResult past, XzResult& why)
{
    v = 0;
    for (unsigned i = 0; i < 9; i++) {
        uint8_t b = ReadU8(r);
        if (r.bad) {
            why = past;
            return false;
        }
        // The bytes 0xAC 0x02 give 44 + (2 << 7) = 300.
        v |= uint64_t{b & 0x7Fu} << (7 * i);
        if (b < 0x80) {
            // A final zero byte after others adds nothing, so 0x80 0x00 is refused as a second
            // spelling of 0; a lone zero byte is the number 0.
            if (b == 0 && i > 0)
                break;
            return true;
        }
    }
    why = XzResult::BadNumber;
    return false;
}

XzResult XzReadStreamHeader(const uint8_t* p, unsigned& kind)
{
    if (std::memcmp(p, XzHeaderMagic, sizeof XzHeaderMagic) != 0)
        return XzResult::BadMagic;
    if (DebugLinkCrc(p + 6, 2) != Le32(p + 8))
        return XzResult::HeaderCrc;
    if (p[6] != 0 || (p[7] & 0xF0) != 0)
        return XzResult::ReservedFlags;
    kind = p[7];
    return XzCheckKnown(kind) ? XzResult::Ok : XzResult::UnsupportedCheck;
}

XzResult XzReadFooter(const uint8_t* p, uint64_t& backward, uint16_t& flags)
{
    if (p[10] != 'Y' || p[11] != 'Z')
        return XzResult::FooterMagic;
    if (DebugLinkCrc(p + 4, 6) != Le32(p))
        return XzResult::FooterCrc;
    // The field counts four-byte units less one: 0 means 4 bytes. Widening first keeps 0xFFFFFFFF
    // + 1 from wrapping to 0.
    backward = (uint64_t{Le32(p + 4)} + 1) * 4;
    flags = static_cast<uint16_t>(p[8] | p[9] << 8);
    return XzResult::Ok;
}

void XzAddRecord(XzRecords& r, uint64_t unpadded, uint64_t uncompressed)
{
    uint8_t bytes[16];
    for (int k = 0; k < 8; k++) {
        bytes[k] = static_cast<uint8_t>(unpadded >> (8 * k));
        bytes[8 + k] = static_cast<uint8_t>(uncompressed >> (8 * k));
    }
    // Each number is below 2^63, so neither sum wraps before it is caught.
    constexpr uint64_t Limit = uint64_t{1} << 63;
    r.count++;
    r.padded += (unpadded + 3) & ~uint64_t{3};
    r.uncompressed += uncompressed;
    // Once set it stays set, since sums that go on growing could wrap back below the limit.
    r.tooLarge |= r.padded > Limit || r.uncompressed > Limit;
    // The hash runs on from record to record, so it depends on their order as well as their sizes.
    r.hash = XzCrc64Update(r.hash, bytes, sizeof bytes);
}

XzResult XzReadIndex(ByteReader& r, size_t start, XzRecords& records)
{
    records = XzRecords{};
    XzResult why;
    uint64_t count, unpadded, uncompressed;
    if (!XzReadNumber(r, count, XzResult::InputEnded, why))
        return why;
    // A huge count cannot keep the loop going: each record takes at least two bytes, and the first
    // read past the input ends it.
    for (uint64_t k = 0; k < count; k++) {
        if (!XzReadNumber(r, unpadded, XzResult::InputEnded, why) ||
            !XzReadNumber(r, uncompressed, XzResult::InputEnded, why))
            return why;
        XzAddRecord(records, unpadded, uncompressed);
    }
    while ((r.pos - start) % 4 != 0) {
        uint8_t b = ReadU8(r);
        if (r.bad)
            return XzResult::InputEnded;
        if (b != 0)
            return XzResult::IndexPadding;
    }
    uint32_t crc = ReadU32(r);
    if (r.bad)
        return XzResult::InputEnded;
    // The CRC covers the index from its indicator byte through its padding, without the four CRC
    // bytes just read.
    if (crc != DebugLinkCrc(r.data + start, r.pos - 4 - start))
        return XzResult::IndexCrc;
    return XzResult::Ok;
}
