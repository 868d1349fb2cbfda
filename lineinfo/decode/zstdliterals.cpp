// The literals section of a Zstandard block: raw, one repeated byte, or
// Huffman-coded in one or four streams, with a new tree or the previous one.
#include "lineinfo/decode/zstdinternal.h"

// Turns the literals section at the start of a compressed block into plain bytes in s.litBuffer,
// for the sequences step to copy from. ZstdReadLiterals picks the path by the low two bits of the
// first byte: below 2, PlainLiterals copies or fills; otherwise a Huffman tree is read or kept,
// then OneStream or FourStreams looks symbols up in s.huf. A lookup peeks hufBits bits but
// consumes only the symbol's own length. The tree outlives the block within a frame, so blocks
// must be decoded in order.
static inline uint8_t HufSymbol(const HufEntry* table, unsigned shift, BackBits& b)
{
    HufEntry e = table[(b.bits << (b.consumed & 63)) >> shift];
    b.consumed += e.nbBits;
    return e.symbol;
}

// Decodes count symbols from one stream; the stream must end exactly there.
static bool OneStream(ZstdState& s, const uint8_t* p, size_t n, uint8_t* out, size_t count)
{
    BackBits b;
    if (!BackBitsInit(b, p, n))
        return ZstdRefuse(s, ZstdResult::StreamMarker);
    unsigned shift = 64 - s.hufBits;
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        // One reload serves four symbols: at most 7 bits left over plus 4 * 11 is 51, within the
        // 64 held. Near the stream's start a reload may move less; overreading then shows in
        // consumed, checked at the end.
        BackBitsReload(b);
        out[i] = HufSymbol(s.huf, shift, b);
        out[i + 1] = HufSymbol(s.huf, shift, b);
        out[i + 2] = HufSymbol(s.huf, shift, b);
        out[i + 3] = HufSymbol(s.huf, shift, b);
    }
    for (; i < count; i++) {
        BackBitsReload(b);
        out[i] = HufSymbol(s.huf, shift, b);
    }
    // With count 0 this still demands a lone marker: the single byte 0x01 starts with consumed at
    // 8 + 56 = 64, which is done.
    return BackBitsDone(b) || ZstdRefuse(s, ZstdResult::StreamNotExact);
}

// Four streams after a table of the first three's sizes; the first three
// give a quarter of the literals (rounded up) each, the fourth the rest.
static bool FourStreams(ZstdState& s, const uint8_t* p, size_t n, uint8_t* out, size_t count)
{
    if (n < 6)
        return ZstdRefuse(s, ZstdResult::JumpTablePastSection);
    size_t n1 = p[0] | size_t{p[1]} << 8, n2 = p[2] | size_t{p[3]} << 8, n3 = p[4] | size_t{p[5]} << 8;
    size_t rest = n - 6;
    // Must precede the subtraction for n4, which would wrap around.
    if (n1 + n2 + n3 > rest)
        return ZstdRefuse(s, ZstdResult::JumpTablePastSection);
    size_t n4 = rest - n1 - n2 - n3;
    size_t quarter = (count + 3) / 4;
    // Rounding up can leave nothing for the fourth stream: 5 literals give quarter 2, and 3 * 2 >
    // 5. With 10, quarter is 3 and last is 1.
    if (3 * quarter > count)
        return ZstdRefuse(s, ZstdResult::FourStreamsTooFew);
    size_t last = count - 3 * quarter;
    const uint8_t* q = p + 6;
    BackBits b1, b2, b3, b4;
    if (!BackBitsInit(b1, q, n1) || !BackBitsInit(b2, q + n1, n2) || !BackBitsInit(b3, q + n1 + n2, n3) ||
        !BackBitsInit(b4, q + n1 + n2 + n3, n4))
        return ZstdRefuse(s, ZstdResult::FourStreamsNotExact);
    unsigned shift = 64 - s.hufBits;
    uint8_t *o1 = out, *o2 = out + quarter, *o3 = out + 2 * quarter, *o4 = out + 3 * quarter;
    const HufEntry* t = s.huf;
    // All four streams side by side while the fourth has four symbols left.
    size_t i = 0;
    // last never exceeds quarter, so bounding by last keeps the first three streams inside their
    // own quarters too.
    for (; i + 4 <= last; i += 4) {
        BackBitsReload(b1);
        BackBitsReload(b2);
        BackBitsReload(b3);
        BackBitsReload(b4);
        for (size_t k = 0; k < 4; k++) {
            o1[i + k] = HufSymbol(t, shift, b1);
            o2[i + k] = HufSymbol(t, shift, b2);
            o3[i + k] = HufSymbol(t, shift, b3);
            o4[i + k] = HufSymbol(t, shift, b4);
        }
    }
    // Both tails resume from the same i, since the side-by-side loop advanced all four outputs
    // equally.
    for (size_t k = i; k < quarter; k++) {
        BackBitsReload(b1);
        BackBitsReload(b2);
        BackBitsReload(b3);
        o1[k] = HufSymbol(t, shift, b1);
        o2[k] = HufSymbol(t, shift, b2);
        o3[k] = HufSymbol(t, shift, b3);
    }
    for (size_t k = i; k < last; k++) {
        BackBitsReload(b4);
        o4[k] = HufSymbol(t, shift, b4);
    }
    if (BackBitsDone(b1) && BackBitsDone(b2) && BackBitsDone(b3) && BackBitsDone(b4))
        return true;
    return ZstdRefuse(s, ZstdResult::FourStreamsNotExact);
}

// Raw and repeated-byte literals: a 1-, 2- or 3-byte header of 5, 12 or 20 size bits.
static size_t PlainLiterals(ZstdState& s, const uint8_t* p, size_t n, size_t blockMax)
{
    unsigned format = (p[0] >> 2) & 3;
    size_t head, size;
    // Only the low format bit counts here; the upper one is already the size's lowest bit. 0x28
    // has format 2 and size 5.
    if ((format & 1) == 0) {
        head = 1;
        size = p[0] >> 3;
    } else if (format == 1) {
        head = 2;
        if (n < head)
            return ZstdRefuse(s, ZstdResult::LiteralsPastBlock);
        size = (p[0] >> 4) | size_t{p[1]} << 4;
    } else {
        head = 3;
        if (n < head)
            return ZstdRefuse(s, ZstdResult::LiteralsPastBlock);
        size = (p[0] >> 4) | size_t{p[1]} << 4 | size_t{p[2]} << 12;
    }
    // Twenty bits can state sizes far above litBuffer's; blockMax, at most ZstdBlockLimit, keeps
    // the copy and fill inside it.
    if (size > blockMax)
        return ZstdRefuse(s, ZstdResult::LiteralsTooLarge);
    s.lit = s.litBuffer;
    s.litSize = size;
    if ((p[0] & 3) == 0) {
        if (size > n - head)
            return ZstdRefuse(s, ZstdResult::LiteralsPastBlock);
        std::memcpy(s.litBuffer, p + head, size);
        return head + size;
    }
    // The byte to repeat must be present even when size is 0.
    if (n - head < 1)
        return ZstdRefuse(s, ZstdResult::LiteralsPastBlock);
    std::memset(s.litBuffer, p[head], size);
    return head + 1;
}

size_t ZstdReadLiterals(ZstdState& s, const uint8_t* p, size_t n, size_t blockMax)
{
    if (n == 0)
        return ZstdRefuse(s, ZstdResult::LiteralsPastBlock);
    unsigned type = p[0] & 3;
    if (type < 2)
        return PlainLiterals(s, p, n, blockMax);
    // Huffman-coded: sizes of 10, 10, 14 or 18 bits each in 3, 3, 4 or 5 bytes.
    unsigned format = (p[0] >> 2) & 3;
    static const uint8_t HeadBytes[4] = {3, 3, 4, 5};
    static const uint8_t SizeBits[4] = {10, 10, 14, 18};
    size_t head = HeadBytes[format];
    if (n < head)
        return ZstdRefuse(s, ZstdResult::LiteralsPastBlock);
    // Needs 64 bits: the longest header is 4 + 18 + 18 = 40 bits. Bytes 52 00 01 give type 2,
    // format 0, size 5 and packed 4.
    uint64_t h = 0;
    for (size_t i = 0; i < head; i++)
        h |= uint64_t{p[i]} << (8 * i);
    unsigned bits = SizeBits[format];
    size_t size = static_cast<size_t>((h >> 4) & ((1u << bits) - 1));
    size_t packed = static_cast<size_t>((h >> (4 + bits)) & ((1u << bits) - 1));
    if (size > blockMax)
        return ZstdRefuse(s, ZstdResult::LiteralsTooLarge);
    if (packed > n - head)
        return ZstdRefuse(s, ZstdResult::LiteralsPastBlock);
    const uint8_t* q = p + head;
    size_t qn = packed;
    // packed covers the tree as well as the streams, so the tree's bytes come off qn but the
    // returned size stays head + packed.
    if (type == 2) {
        size_t tree = ZstdReadHuffman(s, q, qn);
        if (tree == 0)
            return 0;
        q += tree;
        qn -= tree;
    } else if (!s.hasHuf) {
        return ZstdRefuse(s, ZstdResult::NoTreeToRepeat);
    }
    bool ok = format == 0 ? OneStream(s, q, qn, s.litBuffer, size) : FourStreams(s, q, qn, s.litBuffer, size);
    if (!ok)
        return 0;
    s.lit = s.litBuffer;
    s.litSize = size;
    return head + packed;
}
