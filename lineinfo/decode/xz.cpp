// .xz streams: stream headers, blocks, indexes, footers and the padding
// between streams, decoded into one flat buffer; and their decoded size read
// from their indexes alone.
#include "lineinfo/decode/xz.h"

#include <cstring>

#include "lineinfo/decode/xzinternal.h"

namespace {

constexpr size_t FooterSize = 12;

// The probability model and state of the block being decoded: static, for
// the decoder uses no heap and may run on a small stack.
LzmaState State;

// One stream from its header on; r steps over it.
XzResult DecodeStream(ByteReader& r, uint8_t* out, size_t size, size_t& pos)
{
    if (Left(r) < XzHeaderSize)
        return XzResult::InputEnded;
    unsigned kind;
    const uint8_t* header = r.data + r.pos;
    XzResult why = XzReadStreamHeader(header, kind);
    if (why != XzResult::Ok)
        return why;
    Skip(r, XzHeaderSize);
    XzRecords blocks{};
    for (;;) {
        if (AtEnd(r))
            return XzResult::InputEnded;
        if (r.data[r.pos] == 0)
            break;
        why = XzDecodeBlock(State, r, kind, out, size, pos, blocks);
        if (why != XzResult::Ok)
            return why;
    }
    size_t indexStart = r.pos;
    Skip(r, 1);
    XzRecords listed;
    why = XzReadIndex(r, indexStart, listed);
    if (why != XzResult::Ok)
        return why;
    if (listed.count != blocks.count)
        return XzResult::IndexCount;
    if (listed.padded != blocks.padded || listed.uncompressed != blocks.uncompressed ||
        listed.hash != blocks.hash)
        return XzResult::IndexRecord;
    if (Left(r) < FooterSize)
        return XzResult::InputEnded;
    uint64_t backward;
    uint16_t flags;
    why = XzReadFooter(r.data + r.pos, backward, flags);
    if (why != XzResult::Ok)
        return why;
    if (flags != (header[6] | header[7] << 8))
        return XzResult::FooterFlags;
    if (backward != r.pos - indexStart)
        return XzResult::BackwardSize;
    Skip(r, FooterSize);
    return XzResult::Ok;
}

// Steps over stream padding: zero bytes, four at a time.
XzResult SkipPadding(ByteReader& r)
{
    size_t start = r.pos;
    while (!AtEnd(r) && r.data[r.pos] == 0)
        r.pos++;
    return (r.pos - start) % 4 == 0 ? XzResult::Ok : XzResult::PaddingSize;
}

}  // namespace

XzResult XzDecodeSome(ByteSpan stream, uint8_t* out, size_t size, size_t& made)
{
    made = 0;
    if (!stream.data || stream.size == 0 || (!out && size != 0))
        return XzResult::NoInput;
    // No room at all: streams that make no bytes still decode, into a
    // buffer no byte is written to.
    uint8_t none;
    if (!out)
        out = &none;
    ByteReader r = MakeReader(stream);
    size_t pos = 0;
    do {
        XzResult why = DecodeStream(r, out, size, pos);
        made = pos;
        if (why != XzResult::Ok)
            return why;
        why = SkipPadding(r);
        if (why != XzResult::Ok)
            return why;
    } while (!AtEnd(r));
    return XzResult::Ok;
}

XzResult XzDecode(ByteSpan stream, uint8_t* out, size_t size)
{
    size_t made;
    XzResult r = XzDecodeSome(stream, out, size, made);
    if (r == XzResult::Ok && made != size)
        return XzResult::OutputShort;
    return r;
}

XzResult XzDecodedSize(ByteSpan stream, uint64_t& size)
{
    size = 0;
    if (!stream.data || stream.size == 0)
        return XzResult::NoInput;
    const uint8_t* p = stream.data;
    size_t end = stream.size;
    uint64_t total = 0;
    // From the last stream back to the first: padding, footer, index, and the
    // stream header its blocks' sizes lead to.
    for (bool first = true; first || end > 0; first = false) {
        while (end >= 4 && std::memcmp(p + end - 4, "\0\0\0\0", 4) == 0)
            end -= 4;
        if (end == 0)  // padding before the first stream, or only padding
            return XzResult::BadMagic;
        if (end < XzHeaderSize + FooterSize)
            return XzResult::InputEnded;
        size_t footer = end - FooterSize;
        uint64_t backward;
        uint16_t flags;
        XzResult why = XzReadFooter(p + footer, backward, flags);
        if (why != XzResult::Ok)
            return why;
        if (backward > footer - XzHeaderSize)
            return XzResult::IndexPastStart;
        size_t index = footer - static_cast<size_t>(backward);
        if (p[index] != 0)
            return XzResult::BackwardSize;
        ByteReader r = MakeReader(p, footer);
        SeekTo(r, index + 1);
        XzRecords listed;
        why = XzReadIndex(r, index, listed);
        if (why != XzResult::Ok)
            return why == XzResult::InputEnded ? XzResult::BackwardSize : why;
        if (r.pos != footer)
            return XzResult::BackwardSize;
        if (listed.tooLarge)
            return XzResult::SizeTooLarge;
        if (listed.padded > index - XzHeaderSize)
            return XzResult::IndexPastStart;
        size_t start = index - static_cast<size_t>(listed.padded) - XzHeaderSize;
        unsigned kind;
        why = XzReadStreamHeader(p + start, kind);
        if (why != XzResult::Ok)
            return why;
        if (flags != (p[start + 6] | p[start + 7] << 8))
            return XzResult::FooterFlags;
        total += listed.uncompressed;
        if (total > uint64_t{1} << 63)
            return XzResult::SizeTooLarge;
        end = start;
    }
    size = total;
    return XzResult::Ok;
}

bool XzStricterRule(XzResult r)
{
    return r == XzResult::DistanceBeyondDictionary;
}
