#pragma once
#include <cstdint>

// Internal to the zlib decoder (inflate.cpp, inflatetables.cpp): the bit
// input its blocks and Huffman codes are read from, inline for the decoding
// loop.

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the bit input loads words little-endian");

namespace inflate {

// The stream's bits, least significant first, at most 63 in hand. Past the
// end of the input zero bytes are fed in and counted: a symbol cut short
// still decodes to something, and the count tells afterwards that the
// stream was short.
struct BitInput {
    const uint8_t* pos;
    const uint8_t* end;
    uint64_t bits;
    unsigned count;
    unsigned padded;  // zero bytes fed in past the end
};

// More zero bytes than this past the end mean some were consumed: the
// stream is cut short.
constexpr unsigned MaxPadding = 8;

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    __builtin_memcpy(&v, p, 8);
    return v;
}

// Tops the bits in hand up to at least 56, enough for a length and its
// distance with their extra bits (48). False once the input is exhausted
// beyond doubt. Bits above `count` are either zero or the stream's own next
// bits, so loading a word again over them changes nothing.
[[gnu::always_inline]] inline bool Refill(BitInput& b)
{
    if (b.end - b.pos >= 8) {
        b.bits |= Load64(b.pos) << b.count;
        b.pos += (63 - b.count) >> 3;
        b.count |= 56;
        return true;
    }
    while (b.count <= 56) {
        uint64_t byte = 0;
        if (b.pos != b.end) {
            byte = *b.pos++;
        } else {
            b.padded++;
        }
        b.bits |= byte << b.count;
        b.count += 8;
    }
    return b.padded <= MaxPadding;
}

[[gnu::always_inline]] inline void Consume(BitInput& b, unsigned n)
{
    b.bits >>= n;
    b.count -= n;
}

// The next n bits (n <= 32, after a refill) as a number.
[[gnu::always_inline]] inline uint32_t Take(BitInput& b, unsigned n)
{
    uint32_t v = static_cast<uint32_t>(b.bits & ((uint64_t{1} << n) - 1));
    Consume(b, n);
    return v;
}

// The bits in hand that came from the input; negative when fed-in zeros
// were consumed.
inline int64_t RealBits(const BitInput& b)
{
    return int64_t{b.count} - 8 * int64_t{b.padded};
}

}  // namespace inflate
