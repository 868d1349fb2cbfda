/*
 * Builds xz streams for the decoder tests, well formed or wrong in a chosen place. LzmaCode turns
 * a list of steps into range-coded bytes and the plain bytes they stand for; LzmaChunk and
 * PlainChunk put chunk headers on such data, and Lzma2Block joins the chunks with a block header
 * and the expected output. StreamOf then sets the blocks between a stream header, an index and a
 * footer. Sizes and plain bytes passed in are not compared with the coded data, so a test can
 * replace one part and keep the others valid.
 */
#include "xzwriter.h"

#include "lineinfo/debugfile/debuglink.h"

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

LzmaStep Lit(uint8_t b)
{
    return {LzmaStep::Literal, b, 0};
}
LzmaStep Match(uint32_t distance, uint32_t length)
{
    return {LzmaStep::Match, distance, length};
}
LzmaStep Rep0(uint32_t length)
{
    return {LzmaStep::Rep0, 0, length};
}
LzmaStep ShortRep()
{
    return {LzmaStep::ShortRep, 0, 1};
}
LzmaStep End()
{
    return {LzmaStep::EndMarker, 0xFFFFFFFFu, 2};
}

namespace {

// Range coder. A carry out of low can still change bytes already produced, so cache holds back the
// last one and cacheSize counts it plus the 0xFF bytes waiting behind it. The initial cache of 0
// becomes the leading zero byte of the coded data.
struct Encoder {
    uint64_t low = 0;
    uint32_t range = 0xFFFFFFFFu;
    uint8_t cache = 0;
    uint64_t cacheSize = 1;
    Bytes out;

    void ShiftLow()
    {
        // A top byte of 0xFF without a carry is only counted, since a later carry would turn it
        // into 0x00 and move on into the byte before it.
        if (static_cast<uint32_t>(low) < 0xFF000000u || (low >> 32) != 0) {
            uint8_t carry = static_cast<uint8_t>(low >> 32);
            uint8_t temp = cache;
            do {
                out.push_back(static_cast<uint8_t>(temp + carry));
                temp = 0xFF;
            } while (--cacheSize != 0);
            cache = static_cast<uint8_t>(low >> 24);
        }
        cacheSize++;
        low = (low & 0x00FFFFFFu) << 8;
    }
    void Normalize()
    {
        while (range < (1u << 24)) {
            range <<= 8;
            ShiftLow();
        }
    }
    // p is the chance of a 0 bit in 2048ths. From 1024, a 0 moves it to 1056 and a 1 to 992.
    void Bit(uint16_t& p, unsigned bit)
    {
        uint32_t bound = (range >> 11) * p;
        if (bit == 0) {
            range = bound;
            p = static_cast<uint16_t>(p + ((2048 - p) >> 5));
        } else {
            low += bound;
            range -= bound;
            p = static_cast<uint16_t>(p - (p >> 5));
        }
        Normalize();
    }
    void Direct(uint32_t v, unsigned count)
    {
        while (count--) {
            range >>= 1;
            if ((v >> count) & 1)
                low += range;
            Normalize();
        }
    }
    // Highest bit first; m is a leading 1 followed by the bits so far, so each prefix has its own
    // probability. With 3 bits, v = 5 uses probs[1], probs[3] and probs[6].
    void Tree(uint16_t* probs, unsigned bits, unsigned v)
    {
        unsigned m = 1;
        for (unsigned i = bits; i-- > 0;) {
            unsigned b = (v >> i) & 1;
            Bit(probs[m], b);
            m = (m << 1) | b;
        }
    }
    void ReverseTree(uint16_t* probs, unsigned bits, unsigned v)
    {
        unsigned m = 1;
        for (unsigned i = 0; i < bits; i++) {
            unsigned b = (v >> i) & 1;
            Bit(probs[m], b);
            m = (m << 1) | b;
        }
    }
    // Four shifts empty the 32 bits of low; the fifth, with low at 0, releases the last held
    // bytes.
    void Flush()
    {
        for (int i = 0; i < 5; i++)
            ShiftLow();
    }
};

// Codes a length less 2, in three ranges: 0 to 7, 8 to 15, and 16 to 271. Length 10 arrives as 8
// and is the first value of mid.
struct Length {
    uint16_t choice = 1024, choice2 = 1024;
    uint16_t low[16][8], mid[16][8], high[256];
    Length()
    {
        for (auto& r : low)
            for (auto& p : r)
                p = 1024;
        for (auto& r : mid)
            for (auto& p : r)
                p = 1024;
        for (auto& p : high)
            p = 1024;
    }
    void Code(Encoder& e, unsigned len, unsigned posState)
    {
        if (len < 8) {
            e.Bit(choice, 0);
            e.Tree(low[posState], 3, len);
        } else if (len < 16) {
            e.Bit(choice, 1);
            e.Bit(choice2, 0);
            e.Tree(mid[posState], 3, len - 8);
        } else {
            e.Bit(choice, 1);
            e.Bit(choice2, 1);
            e.Tree(high, 8, len - 16);
        }
    }
};

template <size_t N>
void Half(uint16_t (&a)[N])
{
    for (auto& p : a)
        p = 1024;
}

// Every probability starts at one half. The literal table has 8 sets, chosen by the top 3 bits of
// the byte before.
struct Model {
    uint16_t isMatch[12 * 16], isRep[12], isRepG0[12], isRep0Long[12 * 16];
    uint16_t slot[4 * 64], special[115], align[16];
    uint16_t literal[0x300 * 8];
    Length match, rep;
    Model()
    {
        Half(isMatch);
        Half(isRep);
        Half(isRepG0);
        Half(isRep0Long);
        Half(slot);
        Half(special);
        Half(align);
        Half(literal);
    }
};

// v must not be 0, for which __builtin_clz is undefined; LzmaCode asks only for values of 4 and
// up.
unsigned HighBit(uint32_t v)
{
    return 31u - static_cast<unsigned>(__builtin_clz(v));
}

}  // namespace

// Model, state and repeat distance start afresh in each call, so the chunk made from the result
// needs at least a state reset. before must hold the bytes since the last dictionary reset, as
// they set positions and literal contexts as well as match sources. The coding is fixed to lc 3,
// lp 0 and pb 2, which is property byte (2 * 5 + 0) * 9 + 3 = 93.
Bytes LzmaCode(const std::vector<LzmaStep>& steps, Bytes& made, const Bytes& before)
{
    Encoder e;
    Model m;
    unsigned state = 0;
    uint32_t rep0 = 0;
    Bytes dict = before;
    made.clear();
    auto put = [&](uint8_t b) {
        dict.push_back(b);
        made.push_back(b);
    };
    // Reaching back past the data reads as 0, so steps with too great a distance can still be
    // coded.
    auto at = [&](uint32_t back) -> uint8_t { return back <= dict.size() ? dict[dict.size() - back] : 0; };
    for (const LzmaStep& s : steps) {
        unsigned posState = dict.size() & 3;
        if (s.kind == LzmaStep::Literal) {
            e.Bit(m.isMatch[state * 16 + posState], 0);
            uint16_t* probs = m.literal + 0x300 * (dict.empty() ? 0 : dict.back() >> 5);
            unsigned sym = 1, b = s.distance & 0xFF;
            // States from 7 up follow a match or repeat. The literal is then coded against the
            // byte at the match distance, until the first bit that differs.
            if (state >= 7) {
                unsigned match = at(rep0 + 1);
                bool same = true;
                for (int i = 7; i >= 0; i--) {
                    unsigned bit = (b >> i) & 1;
                    if (same) {
                        unsigned mb = (match >> i) & 1;
                        e.Bit(probs[0x100 + (mb << 8) + sym], bit);
                        same = mb == bit;
                    } else {
                        e.Bit(probs[sym], bit);
                    }
                    sym = (sym << 1) | bit;
                }
            } else {
                e.Tree(probs, 8, b);
            }
            put(static_cast<uint8_t>(b));
            static const unsigned After[12] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5};
            state = After[state];
            continue;
        }
        e.Bit(m.isMatch[state * 16 + posState], 1);
        if (s.kind == LzmaStep::Match || s.kind == LzmaStep::EndMarker) {
            e.Bit(m.isRep[state], 0);
            unsigned len = s.length - 2;
            m.match.Code(e, len, posState);
            // Distances are coded less 1; the end marker's value is kept as it is.
            uint32_t d = s.distance == 0xFFFFFFFFu ? s.distance : s.distance - 1;
            // The slot is the place of the highest bit and the bit below it. Distance 200 gives d
            // = 199, highest bit 7, next bit 1, so slot 15; its base is 192, and the remaining 7
            // goes out as two direct bits of 0 and an align value of 7.
            unsigned slot = d < 4 ? d : 2 * HighBit(d) + ((d >> (HighBit(d) - 1)) & 1);
            e.Tree(m.slot + 64 * (len < 3 ? len : 3), 6, slot);
            if (slot >= 4) {
                unsigned direct = (slot >> 1) - 1;
                uint32_t base = (2u | (slot & 1u)) << direct, reduced = d - base;
                if (slot < 14) {
                    e.ReverseTree(m.special + base - slot, direct, reduced);
                } else {
                    e.Direct(reduced >> 4, direct - 4);
                    e.ReverseTree(m.align, 4, reduced & 15);
                }
            }
            rep0 = d;
            state = state < 7 ? 7 : 10;
            if (s.kind == LzmaStep::EndMarker)
                break;
        } else {
            e.Bit(m.isRep[state], 1);
            e.Bit(m.isRepG0[state], 0);
            if (s.kind == LzmaStep::ShortRep) {
                e.Bit(m.isRep0Long[state * 16 + posState], 0);
                state = state < 7 ? 9 : 11;
                put(at(rep0 + 1));
                continue;
            }
            e.Bit(m.isRep0Long[state * 16 + posState], 1);
            m.rep.Code(e, s.length - 2, posState);
            state = state < 7 ? 8 : 11;
        }
        // Copied byte by byte, because a match may reach into its own output: distance 1 repeats
        // the last byte.
        for (uint32_t i = 0; i < s.length; i++)
            put(at(rep0 + 1));
    }
    e.Flush();
    return e.out;
}

// Sizes are stored less 1, so neither may be 0; unpacked has 21 bits, the top five in the control
// byte, and coded has 16. For 315 bytes with reset 3 the chunk starts E0 01 3A.
Bytes LzmaChunk(unsigned reset, size_t unpacked, const Bytes& coded, uint8_t props)
{
    size_t u = unpacked - 1, p = coded.size() - 1;
    Bytes b = {static_cast<uint8_t>(0x80 | reset << 5 | (u >> 16)), static_cast<uint8_t>(u >> 8),
               static_cast<uint8_t>(u), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)};
    if (reset >= 2)
        b.push_back(props);
    return Cat({b, coded});
}

// Holds 1 to 65536 bytes; empty data would wrap to a stated size of 65536.
Bytes PlainChunk(bool reset, const Bytes& data)
{
    size_t n = data.size() - 1;
    return Cat(
        {{static_cast<uint8_t>(reset ? 1 : 2), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}, data});
}

uint32_t Crc32(const Bytes& b)
{
    return DebugLinkCrc(b.data(), b.size());
}

// Overwrites four bytes that must already exist; callers resize first.
void PutLe32(Bytes& b, size_t at, uint32_t v)
{
    for (size_t k = 0; k < 4; k++)
        b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// Seven bits a byte, lowest first, with the top bit set on all but the last: 315 becomes BB 02.
static void PutNumber(Bytes& b, uint64_t v)
{
    while (v >= 0x80) {
        b.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    b.push_back(static_cast<uint8_t>(v));
}

static void PutCrc(Bytes& b, size_t from)
{
    uint32_t c = DebugLinkCrc(b.data() + from, b.size() - from);
    b.resize(b.size() + 4);
    PutLe32(b, b.size() - 4, c);
}

Bytes Lzma2Filter(uint8_t dict)
{
    return {0x21, 0x01, dict};
}

// A negative size is left out, while 0 is written. flags is merged in unchecked, so reserved bits
// can be set.
Bytes BlockHeader(const Bytes& filters, int64_t compressed, int64_t uncompressed, uint8_t flags, size_t padding,
                  bool goodCrc)
{
    Bytes b = {0, static_cast<uint8_t>(flags | (compressed >= 0 ? 0x40 : 0) | (uncompressed >= 0 ? 0x80 : 0))};
    if (compressed >= 0)
        PutNumber(b, static_cast<uint64_t>(compressed));
    if (uncompressed >= 0)
        PutNumber(b, static_cast<uint64_t>(uncompressed));
    b.insert(b.end(), filters.begin(), filters.end());
    b.resize(b.size() + padding);
    while ((b.size() + 4) % 4 != 0)
        b.push_back(0);
    // Set before the CRC, which covers it. A lone LZMA2 filter makes 5 bytes, padded to 8; with
    // the CRC that is 12, stored as 2.
    b[0] = static_cast<uint8_t>((b.size() + 4) / 4 - 1);
    PutCrc(b, 0);
    if (!goodCrc)
        b.back() ^= 1;
    return b;
}

// Check kinds other than 1 add no bytes.
static Bytes CheckOf(const Bytes& plain, unsigned check)
{
    Bytes c;
    if (check == 1) {
        c.resize(4);
        PutLe32(c, 0, Crc32(plain));
    }
    return c;
}

Bytes BlockBytes(const XzBlockParts& b, unsigned check)
{
    Bytes padding((4 - b.data.size() % 4) % 4, 0);
    return Cat({b.header, b.data, padding, CheckOf(b.plain, check)});
}

Bytes IndexOf(const std::vector<XzBlockParts>& blocks, unsigned check)
{
    Bytes b = {0};
    PutNumber(b, blocks.size());
    for (const XzBlockParts& k : blocks) {
        // Block padding is not counted: a 12-byte header, 10 bytes of data and a CRC-32 give 26
        // here but take 28 in the stream.
        PutNumber(b, k.header.size() + k.data.size() + (check == 1 ? 4 : 0));
        PutNumber(b, k.plain.size());
    }
    while (b.size() % 4 != 0)
        b.push_back(0);
    PutCrc(b, 0);
    return b;
}

Bytes StreamHeader(unsigned check)
{
    Bytes b = {0xFD, '7', 'z', 'X', 'Z', 0, 0, static_cast<uint8_t>(check)};
    PutCrc(b, 6);
    return b;
}

Bytes StreamFooter(size_t indexSize, unsigned check)
{
    Bytes b = {0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(check), 'Y', 'Z'};
    PutLe32(b, 4, static_cast<uint32_t>(indexSize / 4 - 1));
    // Covers the index size and the flags, so it comes after the size is written; "YZ" is outside
    // it.
    PutLe32(b, 0, DebugLinkCrc(b.data() + 4, 6));
    return b;
}

Bytes StreamOf(const std::vector<XzBlockParts>& blocks, unsigned check)
{
    Bytes s = StreamHeader(check);
    for (const XzBlockParts& b : blocks) {
        Bytes bytes = BlockBytes(b, check);
        s.insert(s.end(), bytes.begin(), bytes.end());
    }
    Bytes index = IndexOf(blocks, check);
    return Cat({s, index, StreamFooter(index.size(), check)});
}

XzBlockParts Lzma2Block(const Bytes& chunks, const Bytes& plain, uint8_t dict)
{
    // The 0 byte ends the chunk list.
    return {BlockHeader(Lzma2Filter(dict)), Cat({chunks, {0}}), plain};
}

XzResult XzDecoding(const Bytes& in, size_t size, Bytes* out)
{
    // One spare byte keeps the buffer from being empty when size is 0. On failure out still
    // receives size bytes, whatever the decoder left there.
    Bytes buffer(size + (size == 0));
    XzResult why = XzDecode({in.data(), in.size()}, buffer.data(), size);
    buffer.resize(size);
    if (out)
        *out = buffer;
    return why;
}
