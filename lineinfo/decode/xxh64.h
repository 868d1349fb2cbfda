#pragma once
#include <cstddef>
#include <cstdint>

// The 64-bit XXH64 hash of n bytes with the given seed; a Zstandard frame's
// content checksum is the low 32 bits of it with seed 0.
uint64_t Xxh64(const uint8_t* p, size_t n, uint64_t seed);
