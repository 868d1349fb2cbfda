// Treats arbitrary bytes as a stated size (4 bytes, little-endian, taken
// modulo the largest output) and a zlib stream. The decoder must stay inside
// its buffer and agree with itself; the fuzz target also holds it to the
// distribution's zlib, run on the same stream: the same bytes when zlib
// decodes the stream whole, and a failure for any other stated size or when
// zlib refuses the stream.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lineinfo/decode/inflate.h"
#include "tests/fuzz/fuzz_checks.h"

#ifndef TOVRAX_FUZZ_REPLAY
#include <zlib.h>
#endif

namespace {

constexpr size_t MaxOutput = size_t{1} << 20;
constexpr size_t Guard = 64;
constexpr uint8_t GuardByte = 0x5A;

uint8_t Ours[MaxOutput + Guard];
uint8_t Again[MaxOutput + Guard];

// Decodes into buffer with a guard after the stated size; false when the
// guard was touched.
bool DecodeGuarded(const uint8_t* stream, size_t size, uint8_t* buffer, size_t stated, bool& ok)
{
    std::memset(buffer + stated, GuardByte, Guard);
    ok = ZlibDecode(stream, size, buffer, stated) == ZlibResult::Ok;
    for (size_t i = 0; i < Guard; i++)
        if (buffer[stated + i] != GuardByte)
            return false;
    return true;
}

uint32_t Big32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

bool InflateHolds(const uint8_t* data, size_t size)
{
    if (size < 4)
        return true;
    uint32_t word =
        uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
    size_t stated = word % (MaxOutput + 1);
    const uint8_t* stream = data + 4;
    size_t n = size - 4;
    bool ok = false;
    if (!DecodeGuarded(stream, n, Ours, stated, ok))
        return false;
    if (!ok)
        return true;
    // A decoded stream ends with the Adler-32 of what it decoded to, decodes
    // the same again, and to no other size.
    if (n < 4 || Adler32(1, Ours, stated) != Big32(stream + n - 4))
        return false;
    bool again = false;
    if (!DecodeGuarded(stream, n, Again, stated, again) || !again || std::memcmp(Ours, Again, stated) != 0)
        return false;
    bool other = false;
    if (stated > 0 && (!DecodeGuarded(stream, n, Again, stated - 1, other) || other))
        return false;
    return stated == MaxOutput || (DecodeGuarded(stream, n, Again, stated + 1, other) && !other);
}

#ifndef TOVRAX_FUZZ_REPLAY
namespace {

uint8_t Theirs[MaxOutput];

// The oracle: zlib's verdict on the stream as a whole, and its bytes.
bool ZlibAccepts(const uint8_t* stream, size_t n, size_t& decoded)
{
    uLongf out = MaxOutput;
    uLong in = n;
    int rc = uncompress2(Theirs, &out, stream, &in);
    decoded = out;
    return rc == Z_OK && in == n;
}

bool AgreesWithZlib(const uint8_t* data, size_t size)
{
    if (size < 4)
        return true;
    const uint8_t* stream = data + 4;
    size_t n = size - 4, decoded = 0;
    bool accepted = ZlibAccepts(stream, n, decoded);
    size_t stated =
        (uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24) %
        (MaxOutput + 1);
    bool ok = ZlibDecode(stream, n, Ours, stated) == ZlibResult::Ok;
    if (ok != (accepted && stated == decoded))
        return false;
    if (!accepted)
        return true;
    // Whatever the stated size, the stream zlib decodes whole decodes here
    // to its bytes.
    return ZlibDecode(stream, n, Ours, decoded) == ZlibResult::Ok && std::memcmp(Ours, Theirs, decoded) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!InflateHolds(data, size) || !AgreesWithZlib(data, size))
        __builtin_trap();
    return 0;
}
#endif
