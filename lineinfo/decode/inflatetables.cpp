// Building the zlib decoder's Huffman decoding tables from a code's lengths:
// what each symbol stands for, whether the lengths make an acceptable code,
// and the entries of its primary and second-level tables.
#include "lineinfo/decode/inflatetables.h"
#include "lineinfo/workcounts.h"

namespace inflate {

namespace {

const uint16_t LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t DistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t DistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// What symbol s of an alphabet stands for, as an entry without its length.
uint32_t Meaning(Alphabet a, unsigned s)
{
    switch (a) {
    case Alphabet::Lit:
        if (s < EndCode)
            return Entry(0, Literal, 0, s);
        if (s == EndCode)
            return Entry(0, EndOfBlock, 0, 0);
        if (s - 257 < 29)
            return Entry(0, Base, LengthExtra[s - 257], LengthBase[s - 257]);
        return Entry(0, Invalid, 0, 0);
    case Alphabet::Dist:
        if (s < 30)
            return Entry(0, Base, DistExtra[s], DistBase[s]);
        return Entry(0, Invalid, 0, 0);
    case Alphabet::Code: break;
    }
    return Entry(0, Literal, 0, s);
}

// The n low bits of code in the opposite order: codes are sent most
// significant bit first into a stream read least significant bit first.
inline unsigned Reversed(unsigned code, unsigned n)
{
    code = (code >> 1 & 0x5555) | (code & 0x5555) << 1;
    code = (code >> 2 & 0x3333) | (code & 0x3333) << 2;
    code = (code >> 4 & 0x0F0F) | (code & 0x0F0F) << 4;
    code = (code >> 8 & 0x00FF) | (code & 0x00FF) << 8;
    return code >> (16 - n);
}

// Whether the lengths make a code the decoder accepts: no bit pattern
// claimed twice, and none left over except in the two cases the format
// names, a literal/length or distance code of one code of one bit, and a
// distance code of no codes at all.
bool Acceptable(const unsigned (&count)[MaxCodeLength + 1], Alphabet a)
{
    int left = 1;
    unsigned codes = 0;
    for (unsigned len = 1; len <= MaxCodeLength; len++) {
        left = left * 2 - static_cast<int>(count[len]);
        if (left < 0)
            return false;
        codes += count[len];
    }
    if (left == 0)
        return true;
    if (a == Alphabet::Code)
        return false;
    return (codes == 1 && count[1] == 1) || (codes == 0 && a == Alphabet::Dist);
}

uint32_t Builds = 0;

}  // namespace

// Fills t for the canonical code with the lengths lens[0..n).
bool Build(Table& t, const uint8_t* lens, unsigned n, Alphabet a)
{
    Builds++;
    unsigned count[MaxCodeLength + 1] = {};
    for (unsigned s = 0; s < n; s++)
        count[lens[s]]++;
    count[0] = 0;
    if (!Acceptable(count, a))
        return false;
    unsigned next[MaxCodeLength + 1] = {};
    for (unsigned len = 1, code = 0; len <= MaxCodeLength; len++) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    const unsigned primary = 1u << t.bits, mask = primary - 1;
    for (unsigned i = 0; i < primary; i++)
        t.entries[i] = Entry(0, Invalid, 0, 0);
    // Codes longer than the primary index: each primary slot they pass
    // through links a table deep enough for its longest code.
    uint16_t codes[MaxLitCodes + 2];
    bool deep = false;
    for (unsigned s = 0; s < n; s++) {
        unsigned len = lens[s];
        if (len == 0)
            continue;
        codes[s] = static_cast<uint16_t>(Reversed(next[len]++, len));
        if (len <= t.bits)
            continue;
        uint32_t& e = t.entries[codes[s] & mask];
        unsigned depth = len - t.bits;
        if (KindOf(e) != Link || ExtraOf(e) < depth)
            e = Entry(0, Link, depth, 0);
        deep = true;
    }
    if (deep) {
        unsigned used = primary;
        for (unsigned i = 0; i < primary; i++) {
            uint32_t& e = t.entries[i];
            if (KindOf(e) != Link)
                continue;
            unsigned size = 1u << ExtraOf(e);
            if (size > t.capacity - used)
                return false;
            e = Entry(0, Link, ExtraOf(e), used);
            for (unsigned k = 0; k < size; k++)
                t.entries[used + k] = Entry(0, Invalid, 0, 0);
            used += size;
        }
    }
    for (unsigned s = 0; s < n; s++) {
        unsigned len = lens[s];
        if (len == 0)
            continue;
        uint32_t e = Meaning(a, s) | len;
        unsigned code = codes[s];
        if (len <= t.bits) {
            for (unsigned i = code; i < primary; i += 1u << len)
                t.entries[i] = e;
            continue;
        }
        uint32_t link = t.entries[code & mask];
        unsigned size = 1u << ExtraOf(link), step = 1u << (len - t.bits);
        for (unsigned i = code >> t.bits; i < size; i += step)
            t.entries[ValueOf(link) + i] = e;
    }
    return true;
}

}  // namespace inflate

uint32_t ZlibTableBuilds()
{
    return inflate::Builds;
}
