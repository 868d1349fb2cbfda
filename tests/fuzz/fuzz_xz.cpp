// Feeds arbitrary bytes to the xz decoder. It may not read or write outside
// its buffers, what it accepts must decode the same when out is given
// exactly the size it made, and the size read from the indexes must be that
// size. The fuzz target also holds it to liblzma, linked in for the
// purpose: both must accept the same inputs and give the same bytes, but
// for the differences named below.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lineinfo/decode/xz.h"
#include "tests/fuzz/fuzz_checks.h"

// Room for what an input may decode to; larger outputs are cut off alike by
// both decoders.
static constexpr size_t XzFuzzRoom = 1 << 20;

bool XzDecodeHolds(const uint8_t* data, size_t size, std::vector<uint8_t>& out, bool& accepted, XzResult& why)
{
    static std::vector<uint8_t> room(XzFuzzRoom);
    size_t made = 0;
    ByteSpan in{data, size};
    why = XzDecodeSome(in, room.data(), room.size(), made);
    accepted = why == XzResult::Ok;
    if (made > room.size())
        return false;
    out.assign(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(made));
    if (!accepted)
        return true;
    uint64_t stated = 0;
    if (XzDecodedSize(in, stated) != XzResult::Ok || stated != made)
        return false;
    // Exactly the size made, in a buffer of that size (so that a write past
    // it is caught), gives the same bytes; one byte more or less is refused.
    std::vector<uint8_t> exact(made + (made == 0));
    if (XzDecode(in, exact.data(), made) != XzResult::Ok ||
        (made != 0 && std::memcmp(exact.data(), out.data(), made) != 0))
        return false;
    std::vector<uint8_t> more(made + 1);
    if (XzDecode(in, more.data(), made + 1) != XzResult::OutputShort)
        return false;
    return made == 0 || XzDecode(in, exact.data(), made - 1) != XzResult::Ok;
}

#ifndef TOVRAX_FUZZ_REPLAY
#include <lzma.h>

// Refusals of ours that the library need not share, by design: filters
// other than LZMA2 (the branch converters and delta, which the library
// runs), check kinds the format reserves (the library passes their fields
// unchecked), dictionaries above XzDictionaryLimit, and the stricter rules
// (XzStricterRule).
static bool OursAlone(XzResult why)
{
    return why == XzResult::UnsupportedFilter || why == XzResult::UnsupportedCheck ||
           why == XzResult::DictionaryTooLarge || XzStricterRule(why);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> ours;
    bool accepted;
    XzResult why;
    if (!XzDecodeHolds(data, size, ours, accepted, why))
        __builtin_trap();
    if (size == 0)
        return 0;  // no stream: ours refuses it, the library has nothing to decode
    static std::vector<uint8_t> theirs(XzFuzzRoom);
    // Room for the largest dictionary ours takes, and the library's own
    // tables beside it.
    uint64_t memlimit = uint64_t{XzDictionaryLimit} + (16u << 20);
    size_t inPos = 0, outPos = 0;
    lzma_ret r = lzma_stream_buffer_decode(&memlimit, LZMA_CONCATENATED, nullptr, data, &inPos, size,
                                           theirs.data(), &outPos, theirs.size());
    if (r != LZMA_OK) {
        if (accepted)
            __builtin_trap();
        return 0;
    }
    if (!accepted && OursAlone(why))
        return 0;
    if (!accepted || outPos != ours.size() ||
        (outPos != 0 && std::memcmp(theirs.data(), ours.data(), outPos) != 0))
        __builtin_trap();
    return 0;
}
#endif
