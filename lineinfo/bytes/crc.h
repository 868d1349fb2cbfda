#pragma once
#include <cstddef>
#include <cstdint>

// A reflected CRC of a Word's width (the debug link's CRC-32, the .xz
// blocks' CRC-64), eight bytes a step. at[0] is the byte-wise table and
// at[k][i] the CRC of byte i followed by k zero bytes; the tables (8 KiB for
// CRC-32, 16 KiB for CRC-64) are built at the first use rather than stored
// in the program. One record per polynomial, in static storage.
template <typename Word>
struct CrcTables {
    Word at[8][256];
    bool built;
};

template <typename Word>
const CrcTables<Word>& BuiltCrcTables(CrcTables<Word>& t, Word poly)
{
    if (t.built)
        return t;
    for (uint32_t i = 0; i < 256; ++i) {
        Word c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? poly ^ (c >> 1) : c >> 1;
        t.at[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            t.at[k][i] = (t.at[k - 1][i] >> 8) ^ t.at[0][t.at[k - 1][i] & 0xffu];
    t.built = true;
    return t;
}

// The CRC of crc's message followed by size bytes at data.
template <typename Word>
Word CrcUpdate(CrcTables<Word>& tables, Word poly, Word crc, const uint8_t* data, size_t size)
{
    const auto& t = BuiltCrcTables(tables, poly).at;
    Word c = static_cast<Word>(~crc);
    for (; size >= 8; data += 8, size -= 8) {
        uint64_t wide = c;
        uint32_t lo = static_cast<uint32_t>(wide) ^ (uint32_t{data[0]} | uint32_t{data[1]} << 8 |
                                                     uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24);
        uint32_t hi = static_cast<uint32_t>(wide >> 32) ^ (uint32_t{data[4]} | uint32_t{data[5]} << 8 |
                                                           uint32_t{data[6]} << 16 | uint32_t{data[7]} << 24);
        c = t[7][lo & 0xffu] ^ t[6][(lo >> 8) & 0xffu] ^ t[5][(lo >> 16) & 0xffu] ^ t[4][lo >> 24] ^
            t[3][hi & 0xffu] ^ t[2][(hi >> 8) & 0xffu] ^ t[1][(hi >> 16) & 0xffu] ^ t[0][hi >> 24];
    }
    for (size_t i = 0; i < size; ++i)
        c = t[0][(c ^ data[i]) & 0xffu] ^ (c >> 8);
    return static_cast<Word>(~c);
}
