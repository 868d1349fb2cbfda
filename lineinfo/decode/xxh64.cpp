/*
 * Folds inputs of 32 bytes or more through four independent accumulators into one value; shorter
 * ones start from the seed. The length and the 0 to 31 bytes left are then mixed in, and a final
 * scramble spreads the bits. Arithmetic wraps modulo 2^64, and no state outlives a call.
 */
#include "lineinfo/decode/xxh64.h"

#include <cstring>

static constexpr uint64_t Prime1 = 0x9E3779B185EBCA87ull;
static constexpr uint64_t Prime2 = 0xC2B2AE3D27D4EB4Full;
static constexpr uint64_t Prime3 = 0x165667B19E3779F9ull;
static constexpr uint64_t Prime4 = 0x85EBCA77C2B2AE63ull;
static constexpr uint64_t Prime5 = 0x27D4EB2F165667C5ull;

static inline uint64_t Rotl64(uint64_t x, unsigned r)
{
    // r must stay within 1 to 63: a shift by 64 is undefined.
    return (x << r) | (x >> (64 - r));
}

static inline uint64_t Word64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

static inline uint64_t Word32(const uint8_t* p)
{
    // Widened with zeros, so the caller's multiplication is done in 64 bits.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

static inline uint64_t Round(uint64_t acc, uint64_t lane)
{
    acc += lane * Prime2;
    return Rotl64(acc, 31) * Prime1;
}

static inline uint64_t Merge(uint64_t h, uint64_t acc)
{
    h ^= Round(0, acc);
    return h * Prime1 + Prime4;
}

// Words are read in the machine's order: every target of the program is
// little-endian, as the hash's definition reads them.
uint64_t Xxh64(const uint8_t* p, size_t n, uint64_t seed)
{
    const uint8_t* end = p + n;
    uint64_t h;
    if (n >= 32) {
        uint64_t v1 = seed + Prime1 + Prime2, v2 = seed + Prime2, v3 = seed, v4 = seed - Prime1;
        // The last position where 32 bytes still fit: for n = 70 it is 38, so blocks start at 0
        // and 32, leaving 6 bytes.
        const uint8_t* limit = end - 32;
        do {
            v1 = Round(v1, Word64(p));
            v2 = Round(v2, Word64(p + 8));
            v3 = Round(v3, Word64(p + 16));
            v4 = Round(v4, Word64(p + 24));
            p += 32;
        } while (p <= limit);
        h = Rotl64(v1, 1) + Rotl64(v2, 7) + Rotl64(v3, 12) + Rotl64(v4, 18);
        h = Merge(Merge(Merge(Merge(h, v1), v2), v3), v4);
    } else {
        h = seed + Prime5;
    }
    h += n;
    for (; end - p >= 8; p += 8)
        h = Rotl64(h ^ Round(0, Word64(p)), 27) * Prime1 + Prime4;
    // Under 8 bytes remain, so one word at most.
    if (end - p >= 4) {
        h = Rotl64(h ^ (Word32(p) * Prime1), 23) * Prime2 + Prime3;
        p += 4;
    }
    for (; p < end; p++)
        h = Rotl64(h ^ (uint64_t{*p} * Prime5), 11) * Prime1;
    // Multiplication carries only upwards; the shifts bring high bits down.
    h ^= h >> 33;
    h *= Prime2;
    h ^= h >> 29;
    h *= Prime3;
    h ^= h >> 32;
    return h;
}
