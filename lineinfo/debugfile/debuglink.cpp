#include "lineinfo/debugfile/debuglink.h"
#include "lineinfo/bytes/bytereader.h"

namespace {

// Tables for eight bytes a step: at[0] is the byte-wise table, and at[k][i] is
// the CRC of byte i followed by k zero bytes. A debug file may be hundreds of
// MiB, and its checksum is the one pass over all of it. The 8 KiB of tables
// are built at the first checksum rather than stored in the program.
struct CrcTables {
    uint32_t at[8][256];
    bool built;
};

CrcTables CrcTableState;

const CrcTables& Crc()
{
    CrcTables& t = CrcTableState;
    if (t.built)
        return t;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.at[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            t.at[k][i] = (t.at[k - 1][i] >> 8) ^ t.at[0][t.at[k - 1][i] & 0xffu];
    t.built = true;
    return t;
}

uint32_t Le32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

bool HasLineInfo(const DebugImage& d)
{
    const PackedSpan& packed = d.packed[LineSlot];
    return (d.line.data != nullptr && d.line.size > 0) || (packed.packing != Packing::None && packed.size > 0);
}

uint32_t DebugLinkCrcUpdate(uint32_t crc, const uint8_t* data, size_t size)
{
    const auto& t = Crc().at;
    uint32_t c = ~crc;
    for (; size >= 8; data += 8, size -= 8) {
        uint32_t lo = Le32(data) ^ c;
        uint32_t hi = Le32(data + 4);
        c = t[7][lo & 0xffu] ^ t[6][(lo >> 8) & 0xffu] ^ t[5][(lo >> 16) & 0xffu] ^ t[4][lo >> 24] ^
            t[3][hi & 0xffu] ^ t[2][(hi >> 8) & 0xffu] ^ t[1][(hi >> 16) & 0xffu] ^ t[0][hi >> 24];
    }
    for (size_t i = 0; i < size; ++i)
        c = t[0][(c ^ data[i]) & 0xffu] ^ (c >> 8);
    return ~c;
}

uint32_t DebugLinkCrc(const uint8_t* data, size_t size)
{
    return DebugLinkCrcUpdate(0, data, size);
}

bool DebugLinkTarget(const DebugImage& d, const char*& name, size_t& namelen, uint32_t& crc)
{
    ByteReader r = MakeReader(d.debuglink);
    size_t n = 0;
    const char* s = ReadCString(r, n);
    if (s == nullptr || n == 0)
        return false;
    SeekTo(r, (r.pos + 3) & ~size_t{3});
    uint32_t c = ReadU32(r);
    if (r.bad)
        return false;
    name = s;
    namelen = n;
    crc = c;
    return true;
}
