// CRC-64 of .xz block checks, eight bytes a step.
#include "lineinfo/decode/xzinternal.h"

namespace {

// at[0] is the byte-wise table, at[k][i] the CRC of byte i followed by k
// zero bytes; the 16 KiB are built at the first check rather than stored in
// the program.
struct Crc64Tables {
    uint64_t at[8][256];
    bool built;
};

Crc64Tables Tables;

const Crc64Tables& Crc64()
{
    Crc64Tables& t = Tables;
    if (t.built)
        return t;
    for (uint32_t i = 0; i < 256; ++i) {
        uint64_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xC96C5795D7870F42ull ^ (c >> 1) : c >> 1;
        t.at[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            t.at[k][i] = (t.at[k - 1][i] >> 8) ^ t.at[0][t.at[k - 1][i] & 0xffu];
    t.built = true;
    return t;
}

}  // namespace

uint64_t XzCrc64Update(uint64_t crc, const uint8_t* data, size_t size)
{
    const auto& t = Crc64().at;
    uint64_t c = ~crc;
    for (; size >= 8; data += 8, size -= 8) {
        uint64_t v = c;
        for (int k = 0; k < 8; k++)
            v ^= uint64_t{data[k]} << (8 * k);
        c = t[7][v & 0xffu] ^ t[6][(v >> 8) & 0xffu] ^ t[5][(v >> 16) & 0xffu] ^ t[4][(v >> 24) & 0xffu] ^
            t[3][(v >> 32) & 0xffu] ^ t[2][(v >> 40) & 0xffu] ^ t[1][(v >> 48) & 0xffu] ^ t[0][v >> 56];
    }
    for (size_t i = 0; i < size; ++i)
        c = t[0][(c ^ data[i]) & 0xffu] ^ (c >> 8);
    return ~c;
}
