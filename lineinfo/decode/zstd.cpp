// Zstandard frames and blocks, decoded into one flat buffer.
#include "lineinfo/decode/zstd.h"

#include "lineinfo/bytes/bytereader.h"
#include "lineinfo/decode/xxh64.h"
#include "lineinfo/decode/zstdinternal.h"

static constexpr uint32_t FrameMagic = 0xFD2FB528u;
static constexpr uint32_t SkippableMagic = 0x184D2A50u;  // low four bits free
static constexpr unsigned WindowLogMax = 31;

// Tables and literals of the frame being decoded: static, for the decoder
// uses no heap and may run on a small stack.
static ZstdState State;

struct FrameHeader {
    uint64_t window;
    uint64_t contentSize;
    bool hasContentSize;
    bool checksum;
};

static ZstdResult ReadFrameHeader(ByteReader& r, FrameHeader& f)
{
    uint8_t d = ReadU8(r);
    if (d & 0x08)
        return ZstdResult::ReservedBit;
    unsigned sizeFlag = d >> 6, dictFlag = d & 3;
    bool single = d & 0x20;
    f.checksum = d & 0x04;
    f.window = 0;
    if (!single) {
        uint8_t w = ReadU8(r);
        unsigned log = 10 + (w >> 3);
        if (log > WindowLogMax)
            return ZstdResult::WindowTooLarge;
        uint64_t base = uint64_t{1} << log;
        f.window = base + (base >> 3) * (w & 7u);
    }
    static const uint8_t DictBytes[4] = {0, 1, 2, 4};
    if (ReadUN(r, DictBytes[dictFlag]) != 0)  // a dictionary we do not have
        return ZstdResult::NeedsDictionary;
    static const uint8_t SizeBytes[4] = {0, 2, 4, 8};
    unsigned sizeBytes = sizeFlag == 0 && single ? 1 : SizeBytes[sizeFlag];
    f.contentSize = ReadUN(r, sizeBytes);
    if (sizeBytes == 2)
        f.contentSize += 256;
    f.hasContentSize = sizeBytes != 0;
    if (single)
        f.window = f.contentSize;
    return r.bad ? ZstdResult::InputEnded : ZstdResult::Ok;
}

// A frame starts with no table to repeat. A predefined table stays built:
// it is the same in every frame.
static void ResetState(ZstdState& s)
{
    s.hasHuf = s.llCode.has = s.mlCode.has = s.ofCode.has = false;
    s.rep[0] = 1;
    s.rep[1] = 4;
    s.rep[2] = 8;
    s.why = ZstdResult::Ok;
}

// Why a block of `size` bytes above the frame's block maximum is refused.
static ZstdResult OversizedBlock(unsigned type, size_t size)
{
    if (type < 2)
        return ZstdResult::PlainBlockTooLarge;
    // Beyond the format's largest block every decoder refuses a compressed
    // one; below it, only the window makes it too large.
    return size <= ZstdBlockLimit ? ZstdResult::BlockAboveWindow : ZstdResult::BlockTooLarge;
}

// One frame after its magic number, decoded at out + op; op advances.
static ZstdResult DecodeFrame(ZstdState& s, ByteReader& r, uint8_t* out, size_t outSize, size_t& op)
{
    FrameHeader f;
    ZstdResult header = ReadFrameHeader(r, f);
    if (header != ZstdResult::Ok)
        return header;
    if (f.hasContentSize && f.contentSize > outSize - op)
        return f.contentSize == UINT64_MAX ? ZstdResult::ContentSizeAllOnes : ZstdResult::ContentTooLarge;
    size_t blockMax = f.window < ZstdBlockLimit ? static_cast<size_t>(f.window) : ZstdBlockLimit;
    uint8_t* frameStart = out + op;
    uint8_t* end = out + outSize;
    ResetState(s);
    bool last = false;
    while (!last) {
        uint32_t h = ReadU24(r);
        if (r.bad)  // without it, the check after the skip refuses the same
            return ZstdResult::InputEnded;
        last = h & 1;
        unsigned type = (h >> 1) & 3;
        size_t size = h >> 3;
        size_t room = outSize - op;
        if (type == 3)
            return ZstdResult::ReservedBlock;
        if (size > blockMax)
            return OversizedBlock(type, size);
        const uint8_t* p = r.data + r.pos;
        Skip(r, type == 1 ? 1 : size);
        if (r.bad)
            return ZstdResult::InputEnded;
        if (type == 2) {
            size_t lit = ZstdReadLiterals(s, p, size, blockMax);
            uint8_t* o = out + op;
            if (lit == 0 || !ZstdRunSequences(s, p + lit, size - lit, frameStart, o, end, blockMax))
                return s.why;
            op = static_cast<size_t>(o - out);
            continue;
        }
        if (size > room)
            return ZstdResult::OutputFull;
        if (type == 0)
            std::memcpy(out + op, p, size);
        else
            std::memset(out + op, *p, size);
        op += size;
    }
    size_t made = static_cast<size_t>(out + op - frameStart);
    if (f.hasContentSize && made != f.contentSize)
        return ZstdResult::ContentSizeMismatch;
    if (f.checksum) {
        uint32_t sum = ReadU32(r);
        if (r.bad)
            return ZstdResult::InputEnded;
        if (sum != static_cast<uint32_t>(Xxh64(frameStart, made, 0)))
            return ZstdResult::Checksum;
    }
    return ZstdResult::Ok;
}

ZstdResult ZstdDecodeSome(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize, size_t& made)
{
    made = 0;
    if (!in || inSize == 0 || (!out && outSize != 0))
        return ZstdResult::NoInput;
    // No room at all, as the zlib decoder takes it: frames that make no
    // bytes still decode, into a buffer no byte is written to.
    uint8_t none;
    if (!out)
        out = &none;
    ByteReader r = MakeReader(in, inSize);
    size_t op = 0;
    while (!AtEnd(r)) {
        uint32_t magic = ReadU32(r);
        if (r.bad)
            return ZstdResult::InputEnded;
        if ((magic & 0xFFFFFFF0u) == SkippableMagic) {
            Skip(r, ReadU32(r));
            if (r.bad)
                return ZstdResult::InputEnded;
        } else if (magic != FrameMagic) {
            return ZstdResult::BadMagic;
        } else {
            ZstdResult frame = DecodeFrame(State, r, out, outSize, op);
            if (frame != ZstdResult::Ok)
                return frame;
        }
        made = op;
    }
    return ZstdResult::Ok;
}

ZstdResult ZstdDecode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize)
{
    size_t made;
    ZstdResult r = ZstdDecodeSome(in, inSize, out, outSize, made);
    if (r == ZstdResult::Ok && made != outSize)
        return ZstdResult::OutputShort;
    return r;
}

bool ZstdStricterRule(ZstdResult r)
{
    switch (r) {
    case ZstdResult::ContentSizeAllOnes:
    case ZstdResult::BlockAboveWindow:
    case ZstdResult::PlainBlockTooLarge:
    case ZstdResult::FourStreamsNotExact:
    case ZstdResult::NoSequencesLong:
    case ZstdResult::ReservedModes:
    case ZstdResult::OffsetZero:
    case ZstdResult::SequenceStreamOverrun:
    case ZstdResult::SequenceStreamNotExact: return true;
    default: return false;
    }
}
