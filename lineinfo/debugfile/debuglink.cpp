#include "lineinfo/debugfile/debuglink.h"
#include "lineinfo/bytes/bytereader.h"
#include "lineinfo/bytes/crc.h"

namespace {

// A debug file may be hundreds of MiB, and its checksum is the one pass
// over all of it: eight bytes a step.
CrcTables<uint32_t> CrcTableState;

}  // namespace

bool HasLineInfo(const DebugImage& d)
{
    const PackedSpan& packed = d.packed[LineSlot];
    return (d.line.data != nullptr && d.line.size > 0) || (packed.packing != Packing::None && packed.size > 0);
}

uint32_t DebugLinkCrcUpdate(uint32_t crc, const uint8_t* data, size_t size)
{
    return CrcUpdate<uint32_t>(CrcTableState, 0xEDB88320u, crc, data, size);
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
