// Compressed debug sections decoded into memory the caller gives.
#include "lineinfo/decode/inflate.h"
#include "lineinfo/decode/zstd.h"
#include "lineinfo/image/sections.h"
#include "lineinfo/workcounts.h"

static_assert(MaxUnpackedSize <= SIZE_MAX);

// Each section starts on a 16-byte boundary of the memory.
static uint64_t Rounded(uint64_t n)
{
    return (n + 15) & ~uint64_t{15};
}

bool UnpackedSize(const DebugImage& d, size_t& size)
{
    uint64_t total = 0;
    for (const PackedSpan& p : d.packed) {
        if (p.packing == Packing::None)
            continue;
        if (p.size > MaxUnpackedSize)
            return false;
        total += Rounded(p.size);
        if (total > MaxUnpackedSize)
            return false;
    }
    size = static_cast<size_t>(total);
    return true;
}

static bool Decoded(const PackedSpan& p, uint8_t* out)
{
    size_t n = static_cast<size_t>(p.size);
    switch (p.packing) {
    case Packing::Zlib:
        return (p.padded ? ZlibDecodePadded(p.stream.data, p.stream.size, out, n)
                         : ZlibDecode(p.stream.data, p.stream.size, out, n)) == ZlibResult::Ok;
    case Packing::Zstd: return ZstdDecode(p.stream.data, p.stream.size, out, n) == ZstdResult::Ok;
    case Packing::None: break;
    }
    return false;
}

// Lays the compressed sections of d out in memory, decoding each when
// `decode` is set, and puts each in place of its record.
static bool Lay(DebugImage& d, uint8_t* memory, size_t size, bool decode)
{
    size_t need = 0;
    if (!UnpackedSize(d, need) || need > size)
        return false;
    uint64_t at = 0;
    for (int i = 0; i < PackableSpans; i++) {
        PackedSpan& p = d.packed[i];
        if (p.packing == Packing::None)
            continue;
        if (decode && !Decoded(p, memory + at))
            return false;
        SpanAt(d, i) = ByteSpan{memory + at, static_cast<size_t>(p.size)};
        at += Rounded(p.size);
        p = PackedSpan{};
    }
    return true;
}

static uint32_t Decodings = 0;

uint32_t SectionDecodings()
{
    return Decodings;
}

bool UnpackSections(DebugImage& d, uint8_t* memory, size_t size)
{
    Decodings++;
    return Lay(d, memory, size, true);
}

bool PlaceUnpacked(DebugImage& d, uint8_t* memory, size_t size)
{
    return Lay(d, memory, size, false);
}
