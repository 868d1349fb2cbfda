/*
 * Reads the debug file's name and checksum from the link section, and computes the CRC-32 to
 * compare, a byte a step, through a table built at compile time.
 */
#include "lineinfo/bytereader.h"
#include "lineinfo/lineinfo.h"

namespace {

struct CrcTable {
    uint32_t at[256];
};

constexpr CrcTable MakeCrcTable() {
    CrcTable t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.at[i] = c;
    }
    return t;
}

constexpr CrcTable kCrc = MakeCrcTable();

}  // namespace

bool HasLineInfo(const DebugImage& d) { return d.line.data != nullptr && d.line.size > 0; }

uint32_t DebugLinkCrcUpdate(uint32_t crc, const uint8_t* data, size_t size) {
    // Undoes the previous call's final inversion so a CRC can continue; a crc of 0 gives the
    // initial 0xFFFFFFFF.
    uint32_t c = ~crc;
    for (size_t i = 0; i < size; ++i) c = kCrc.at[(c ^ data[i]) & 0xffu] ^ (c >> 8);
    return ~c;
}

uint32_t DebugLinkCrc(const uint8_t* data, size_t size) { return DebugLinkCrcUpdate(0, data, size); }

bool DebugLinkTarget(const DebugImage& d, const char*& name, size_t& namelen, uint32_t& crc) {
    ByteReader r = MakeReader(d.debuglink);
    size_t n = 0;
    const char* s = ReadCString(r, n);
    if (s == nullptr || n == 0) return false;
    // Rounds up to a multiple of 4: a 9-letter name leaves pos at 10, so the CRC is read at 12.
    SeekTo(r, (r.pos + 3) & ~size_t{3});
    uint32_t c = ReadU32(r);
    if (r.bad) return false;
    name = s;
    namelen = n;
    crc = c;
    return true;
}
