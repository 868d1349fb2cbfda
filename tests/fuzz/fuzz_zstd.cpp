// Feeds arbitrary bytes to the Zstandard decoder. It may not read or write
// outside its buffers, and what it accepts must decode the same when out is
// given exactly the size it made. The fuzz target also holds it to a
// reference decoder linked in for the purpose: both must accept the same
// inputs and give the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lineinfo/decode/zstd.h"
#include "lineinfo/decode/zstdinternal.h"
#include "tests/fuzz/fuzz_checks.h"

// Room for what an input may decode to; larger outputs are cut off alike by
// both decoders.
static constexpr size_t ZstdFuzzRoom = 1 << 20;

bool ZstdDecodeHolds(const uint8_t* data, size_t size, std::vector<uint8_t>& out, bool& accepted,
                     ZstdResult& why)
{
    static std::vector<uint8_t> room(ZstdFuzzRoom);
    size_t made = 0;
    why = ZstdDecodeSome(data, size, room.data(), room.size(), made);
    accepted = why == ZstdResult::Ok;
    if (made > room.size())
        return false;
    out.assign(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(made));
    if (!accepted)
        return true;
    // Exactly the size made, in a buffer of that size (so that a write past
    // it is caught), gives the same bytes; one byte more or less is refused.
    std::vector<uint8_t> exact(made + (made == 0));
    if (ZstdDecode(data, size, exact.data(), made) != ZstdResult::Ok ||
        (made != 0 && std::memcmp(exact.data(), out.data(), made) != 0))
        return false;
    std::vector<uint8_t> more(made + 1);
    if (ZstdDecode(data, size, more.data(), made + 1) == ZstdResult::Ok)
        return false;
    return made == 0 || ZstdDecode(data, size, exact.data(), made - 1) != ZstdResult::Ok;
}

#ifndef TOVRAX_FUZZ_REPLAY
#include <zstd.h>
#include <zstd_errors.h>

// The reference also reads frames of the format's early versions, which
// carry magic numbers 0xFD2FB51E to 0xFD2FB527; inputs that hold one
// anywhere are compared only when ours accepts them.
static bool HasOlderMagic(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i + 4 <= size; i++) {
        uint32_t w =
            data[i] | uint32_t{data[i + 1]} << 8 | uint32_t{data[i + 2]} << 16 | uint32_t{data[i + 3]} << 24;
        if (w >= 0xFD2FB51Eu && w <= 0xFD2FB527u)
            return true;
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> ours;
    bool accepted;
    ZstdResult why;
    if (!ZstdDecodeHolds(data, size, ours, accepted, why))
        __builtin_trap();
    if (size == 0)
        return 0;  // no frame: ours refuses it, the reference gives nothing
    static std::vector<uint8_t> theirs(ZstdFuzzRoom);
    size_t n = ZSTD_decompress(theirs.data(), theirs.size(), data, size);
    if (ZSTD_isError(n)) {
        // Output past the room: ours stops there too, without a verdict.
        if (ZSTD_getErrorCode(n) == ZSTD_error_dstSize_tooSmall && !accepted)
            return 0;
        if (accepted)
            __builtin_trap();
        return 0;
    }
    // The reference lets pass four literal streams not each used exactly
    // (even ones read past their start, into the stream before), sequence
    // streams read past their start, an offset of 0, a count of no sequences
    // in two bytes (it reads code modes after it), reserved bits in the
    // sequence code modes and raw or repeated-byte blocks longer than the
    // block limit or compressed ones longer than a window under it, and reads
    // a content size of 2^64 - 1 as "not given"; ours refuses them all, each
    // by a reason of its own (ZstdStricterRule).
    if (!accepted && (ZstdStricterRule(why) || HasOlderMagic(data, size)))
        return 0;
    if (!accepted || n != ours.size() || (n != 0 && std::memcmp(theirs.data(), ours.data(), n) != 0))
        __builtin_trap();
    return 0;
}
#endif
