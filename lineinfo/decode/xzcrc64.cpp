// CRC-64 of .xz block checks, eight bytes a step.
#include "lineinfo/bytes/crc.h"
#include "lineinfo/decode/xzinternal.h"

namespace {

CrcTables<uint64_t> Tables;

}  // namespace

uint64_t XzCrc64Update(uint64_t crc, const uint8_t* data, size_t size)
{
    return CrcUpdate<uint64_t>(Tables, 0xC96C5795D7870F42ull, crc, data, size);
}
