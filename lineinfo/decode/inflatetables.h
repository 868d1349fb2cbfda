#pragma once
#include <cstdint>

// Internal to the zlib decoder (inflate.cpp, inflatetables.cpp): its Huffman
// decoding tables. A code is decoded through a primary table indexed by the
// next bits of the stream and, for codes longer than its index, second-level
// tables linked from it. Building a table, once a dynamic block (the fixed
// codes once a process), is in
// inflatetables.cpp; reading one, once a symbol, is inline here.

namespace inflate {

// An entry: bits 0-3 the code's length, 4-7 its kind, 8-11 the number of
// extra bits that follow it (for a link: the index bits of the linked
// table), 16-31 its value (a literal, a base length or distance, a code
// length symbol, or where the linked table starts).
enum Kind : uint32_t { Literal = 0, Base = 1, EndOfBlock = 2, Link = 3, Invalid = 4 };

constexpr uint32_t Entry(uint32_t length, uint32_t kind, uint32_t extra, uint32_t value)
{
    return length | kind << 4 | extra << 8 | value << 16;
}
inline unsigned LengthOf(uint32_t e)
{
    return e & 15;
}
inline unsigned KindOf(uint32_t e)
{
    return e >> 4 & 15;
}
inline unsigned ExtraOf(uint32_t e)
{
    return e >> 8 & 15;
}
inline unsigned ValueOf(uint32_t e)
{
    return e >> 16;
}

constexpr unsigned LitBits = 10;  // index bits of the literal/length primary table
constexpr unsigned DistBits = 8;  // of the distance primary table
constexpr unsigned CodeBits = 7;  // of the code-length table: its codes are at most 7 bits
constexpr unsigned MaxCodeLength = 15;

// Room for every complete code. A second-level table of 2^k entries hangs
// below a complete subtree of depth k, which holds at least k + 1 codes; at
// most 286 literal/length codes of up to 15 bits give at most 1512 entries
// below a 10-bit primary table, and 30 distance codes at most 416 below an
// 8-bit one.
constexpr unsigned LitTableSize = (1u << LitBits) + 1536;
constexpr unsigned DistTableSize = (1u << DistBits) + 512;
constexpr unsigned CodeTableSize = 1u << CodeBits;

constexpr unsigned MaxLitCodes = 286;  // literal/length codes a dynamic block may define
constexpr unsigned MaxDistCodes = 30;
constexpr unsigned EndCode = 256;

enum class Alphabet { Lit, Dist, Code };

struct Table {
    uint32_t* entries;
    unsigned capacity;
    unsigned bits;  // index bits of the primary table
};

// Fills t for the canonical code with the lengths lens[0..n) of alphabet a.
// False when the lengths make no code the decoder accepts or its
// second-level tables do not fit in t.
bool Build(Table& t, const uint8_t* lens, unsigned n, Alphabet a);

// The entry of the code that starts the bits in hand; its length is what it
// consumes (0 for an invalid code).
[[gnu::always_inline]] inline uint32_t Decode(const Table& t, uint64_t bits)
{
    uint32_t e = t.entries[bits & ((1u << t.bits) - 1)];
    if (KindOf(e) == Link)
        e = t.entries[ValueOf(e) + ((bits >> t.bits) & ((1u << ExtraOf(e)) - 1))];
    return e;
}

}  // namespace inflate
