#pragma once
// Helpers of the Zstandard decoder's tests.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "lineinfo/decode/zstd.h"

using Bytes = std::vector<uint8_t>;

// Decodes into a buffer of exactly outSize bytes, so that a write past it
// is a write past the allocation; says why it refused (Ok when it did not).
inline ZstdResult Decoding(const Bytes& in, size_t outSize, Bytes* out = nullptr)
{
    Bytes buffer(outSize + (outSize == 0));
    ZstdResult why = ZstdDecode(in.data(), in.size(), buffer.data(), outSize);
    buffer.resize(outSize);
    if (out)
        *out = buffer;
    return why;
}

inline bool Decodes(const Bytes& in, size_t outSize, Bytes* out = nullptr)
{
    return Decoding(in, outSize, out) == ZstdResult::Ok;
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}
