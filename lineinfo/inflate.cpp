// DEFLATE decoding (RFC 1951) inside the zlib wrapper (RFC 1950), for
// compressed debug sections. Huffman codes are decoded through tables: a
// primary table indexed by the next bits of the stream and, for codes longer
// than its index, second-level tables linked from it.
#include "lineinfo/inflate.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the bit input loads words little-endian");

namespace {

// ---- The bit input ----

// The stream's bits, least significant first, at most 63 in hand. Past the
// end of the input zero bytes are fed in and counted: a symbol cut short
// still decodes to something, and the count tells afterwards that the
// stream was short.
struct BitInput {
    const uint8_t* pos;
    const uint8_t* end;
    uint64_t bits;
    unsigned count;
    unsigned padded;  // zero bytes fed in past the end
};

// More zero bytes than this past the end mean some were consumed: the
// stream is cut short.
constexpr unsigned MaxPadding = 8;

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    __builtin_memcpy(&v, p, 8);
    return v;
}

// Tops the bits in hand up to at least 56, enough for a length and its
// distance with their extra bits (48). False once the input is exhausted
// beyond doubt. Bits above `count` are either zero or the stream's own next
// bits, so loading a word again over them changes nothing.
[[gnu::always_inline]] inline bool Refill(BitInput& b)
{
    if (b.end - b.pos >= 8) {
        b.bits |= Load64(b.pos) << b.count;
        b.pos += (63 - b.count) >> 3;
        b.count |= 56;
        return true;
    }
    while (b.count <= 56) {
        uint64_t byte = 0;
        if (b.pos != b.end) {
            byte = *b.pos++;
        } else {
            b.padded++;
        }
        b.bits |= byte << b.count;
        b.count += 8;
    }
    return b.padded <= MaxPadding;
}

[[gnu::always_inline]] inline void Consume(BitInput& b, unsigned n)
{
    b.bits >>= n;
    b.count -= n;
}

// The next n bits (n <= 32, after a refill) as a number.
[[gnu::always_inline]] inline uint32_t Take(BitInput& b, unsigned n)
{
    uint32_t v = static_cast<uint32_t>(b.bits & ((uint64_t{1} << n) - 1));
    Consume(b, n);
    return v;
}

// The bits in hand that came from the input; negative when fed-in zeros
// were consumed.
inline int64_t RealBits(const BitInput& b)
{
    return int64_t{b.count} - 8 * int64_t{b.padded};
}

// ---- Decoding tables ----

// An entry: bits 0-3 the code's length, 4-7 its kind, 8-11 the number of
// extra bits that follow it (for a link: the index bits of the linked
// table), 16-31 its value (a literal, a base length or distance, a code
// length symbol, or where the linked table starts).
enum Kind : uint32_t { Literal = 0, Base = 1, EndOfBlock = 2, Link = 3, Invalid = 4 };

constexpr uint32_t Entry(uint32_t length, uint32_t kind, uint32_t extra, uint32_t value)
{
    return length | kind << 4 | extra << 8 | value << 16;
}
inline unsigned LengthOf(uint32_t e)
{
    return e & 15;
}
inline unsigned KindOf(uint32_t e)
{
    return e >> 4 & 15;
}
inline unsigned ExtraOf(uint32_t e)
{
    return e >> 8 & 15;
}
inline unsigned ValueOf(uint32_t e)
{
    return e >> 16;
}

constexpr unsigned LitBits = 10;  // index bits of the literal/length primary table
constexpr unsigned DistBits = 8;  // of the distance primary table
constexpr unsigned CodeBits = 7;  // of the code-length table: its codes are at most 7 bits
constexpr unsigned MaxCodeLength = 15;

// Room for every complete code. A second-level table of 2^k entries hangs
// below a complete subtree of depth k, which holds at least k + 1 codes; at
// most 286 literal/length codes of up to 15 bits give at most 1512 entries
// below a 10-bit primary table, and 30 distance codes at most 416 below an
// 8-bit one.
constexpr unsigned LitTableSize = (1u << LitBits) + 1536;
constexpr unsigned DistTableSize = (1u << DistBits) + 512;
constexpr unsigned CodeTableSize = 1u << CodeBits;

constexpr unsigned MaxLitCodes = 286;  // literal/length codes a dynamic block may define
constexpr unsigned MaxDistCodes = 30;
constexpr unsigned EndCode = 256;

const uint16_t LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t DistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t DistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The order in which a dynamic block gives the code lengths of its code-length code.
const uint8_t CodeOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum class Alphabet { Lit, Dist, Code };

// What symbol s of an alphabet stands for, as an entry without its length.
uint32_t Meaning(Alphabet a, unsigned s)
{
    switch (a) {
    case Alphabet::Lit:
        if (s < EndCode)
            return Entry(0, Literal, 0, s);
        if (s == EndCode)
            return Entry(0, EndOfBlock, 0, 0);
        if (s - 257 < 29)
            return Entry(0, Base, LengthExtra[s - 257], LengthBase[s - 257]);
        return Entry(0, Invalid, 0, 0);
    case Alphabet::Dist:
        if (s < 30)
            return Entry(0, Base, DistExtra[s], DistBase[s]);
        return Entry(0, Invalid, 0, 0);
    case Alphabet::Code: break;
    }
    return Entry(0, Literal, 0, s);
}

// The n low bits of code in the opposite order: codes are sent most
// significant bit first into a stream read least significant bit first.
inline unsigned Reversed(unsigned code, unsigned n)
{
    code = (code >> 1 & 0x5555) | (code & 0x5555) << 1;
    code = (code >> 2 & 0x3333) | (code & 0x3333) << 2;
    code = (code >> 4 & 0x0F0F) | (code & 0x0F0F) << 4;
    code = (code >> 8 & 0x00FF) | (code & 0x00FF) << 8;
    return code >> (16 - n);
}

struct Table {
    uint32_t* entries;
    unsigned capacity;
    unsigned bits;  // index bits of the primary table
};

// Whether the lengths make a code the decoder accepts: no bit pattern
// claimed twice, and none left over except in the two cases the format
// names, a literal/length or distance code of one code of one bit, and a
// distance code of no codes at all.
bool Acceptable(const unsigned (&count)[MaxCodeLength + 1], Alphabet a)
{
    int left = 1;
    unsigned codes = 0;
    for (unsigned len = 1; len <= MaxCodeLength; len++) {
        left = left * 2 - static_cast<int>(count[len]);
        if (left < 0)
            return false;
        codes += count[len];
    }
    if (left == 0)
        return true;
    if (a == Alphabet::Code)
        return false;
    return (codes == 1 && count[1] == 1) || (codes == 0 && a == Alphabet::Dist);
}

// Fills t for the canonical code with the lengths lens[0..n).
bool Build(Table& t, const uint8_t* lens, unsigned n, Alphabet a)
{
    unsigned count[MaxCodeLength + 1] = {};
    for (unsigned s = 0; s < n; s++)
        count[lens[s]]++;
    count[0] = 0;
    if (!Acceptable(count, a))
        return false;
    unsigned next[MaxCodeLength + 1] = {};
    for (unsigned len = 1, code = 0; len <= MaxCodeLength; len++) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    const unsigned primary = 1u << t.bits, mask = primary - 1;
    for (unsigned i = 0; i < primary; i++)
        t.entries[i] = Entry(0, Invalid, 0, 0);
    // Codes longer than the primary index: each primary slot they pass
    // through links a table deep enough for its longest code.
    uint16_t codes[MaxLitCodes + 2];
    bool deep = false;
    for (unsigned s = 0; s < n; s++) {
        unsigned len = lens[s];
        if (len == 0)
            continue;
        codes[s] = static_cast<uint16_t>(Reversed(next[len]++, len));
        if (len <= t.bits)
            continue;
        uint32_t& e = t.entries[codes[s] & mask];
        unsigned depth = len - t.bits;
        if (KindOf(e) != Link || ExtraOf(e) < depth)
            e = Entry(0, Link, depth, 0);
        deep = true;
    }
    if (deep) {
        unsigned used = primary;
        for (unsigned i = 0; i < primary; i++) {
            uint32_t& e = t.entries[i];
            if (KindOf(e) != Link)
                continue;
            unsigned size = 1u << ExtraOf(e);
            if (size > t.capacity - used)
                return false;
            e = Entry(0, Link, ExtraOf(e), used);
            for (unsigned k = 0; k < size; k++)
                t.entries[used + k] = Entry(0, Invalid, 0, 0);
            used += size;
        }
    }
    for (unsigned s = 0; s < n; s++) {
        unsigned len = lens[s];
        if (len == 0)
            continue;
        uint32_t e = Meaning(a, s) | len;
        unsigned code = codes[s];
        if (len <= t.bits) {
            for (unsigned i = code; i < primary; i += 1u << len)
                t.entries[i] = e;
            continue;
        }
        uint32_t link = t.entries[code & mask];
        unsigned size = 1u << ExtraOf(link), step = 1u << (len - t.bits);
        for (unsigned i = code >> t.bits; i < size; i += step)
            t.entries[ValueOf(link) + i] = e;
    }
    return true;
}

// The entry of the code that starts the bits in hand; its length is what it
// consumes (0 for an invalid code).
[[gnu::always_inline]] inline uint32_t Decode(const Table& t, uint64_t bits)
{
    uint32_t e = t.entries[bits & ((1u << t.bits) - 1)];
    if (KindOf(e) == Link)
        e = t.entries[ValueOf(e) + ((bits >> t.bits) & ((1u << ExtraOf(e)) - 1))];
    return e;
}

// ---- Blocks ----

struct Inflater {
    BitInput in;
    uint8_t* out;  // start of the output
    uint8_t* op;   // next byte to write
    uint8_t* end;  // end of the output
    uint32_t litEntries[LitTableSize];
    uint32_t distEntries[DistTableSize];
    Table lit, dist;
};

// Copies a match of length bytes from distance bytes back. Eight bytes a
// step when the step's overrun stays inside the output (later output
// overwrites it), from a source at least 8 back so that a step never reads
// what it writes: a match repeats with the period `distance`, and so with any
// multiple of it, so past its first few bytes a short one is copied from the
// first multiple of at least 8 back.
inline void CopyMatch(uint8_t* op, size_t distance, unsigned length, const uint8_t* end)
{
    const uint8_t* from = op - distance;
    if (static_cast<size_t>(end - op) < length + size_t{7}) {
        for (unsigned i = 0; i < length; i++)
            op[i] = from[i];
        return;
    }
    size_t step = distance >= 8 ? distance : distance * ((distance + 7) / distance);
    unsigned head = static_cast<unsigned>(step - distance);  // 0 to 7
    unsigned i = 0;
    for (; i < head && i < length; i++)
        op[i] = from[i];
    for (; i < length; i += 8)
        __builtin_memcpy(op + i, from + (i - head), 8);  // step back from op + i
}

// The symbols of one Huffman-coded block, through its end-of-block code.
// The cursors are worked on as locals: a byte stored through the output
// pointer could alias the record, which would keep them in memory.
bool DecodeSymbols(Inflater& s)
{
    BitInput b = s.in;
    uint8_t* op = s.op;
    uint8_t* const out = s.out;
    uint8_t* const end = s.end;
    const Table lit = s.lit, dist = s.dist;
    bool ok = false;
    for (;;) {
        if (!Refill(b))
            break;
        uint32_t e = Decode(lit, b.bits);
        Consume(b, LengthOf(e));
        unsigned kind = KindOf(e);
        if (kind == Literal) {
            if (op == end)
                break;
            *op++ = static_cast<uint8_t>(ValueOf(e));
            continue;
        }
        if (kind != Base) {
            ok = kind == EndOfBlock;
            break;
        }
        unsigned length = ValueOf(e) + Take(b, ExtraOf(e));
        uint32_t d = Decode(dist, b.bits);
        Consume(b, LengthOf(d));
        if (KindOf(d) != Base)
            break;
        size_t distance = ValueOf(d) + Take(b, ExtraOf(d));
        if (distance > static_cast<size_t>(op - out) || length > static_cast<size_t>(end - op))
            break;
        CopyMatch(op, distance, length, end);
        op += length;
    }
    s.in = b;
    s.op = op;
    return ok;
}

// A stored block: the rest of the current byte is skipped, then LEN, its
// complement and LEN bytes as they are.
bool StoredBlock(Inflater& s)
{
    BitInput& b = s.in;
    Consume(b, b.count & 7);
    if (!Refill(b))
        return false;
    uint32_t len = Take(b, 16), nlen = Take(b, 16);
    if (len != (~nlen & 0xFFFF))
        return false;
    // The whole bytes still in hand go back to the input.
    int64_t real = RealBits(b);
    if (real < 0)
        return false;
    b.pos -= real / 8;
    b.bits = 0;
    b.count = 0;
    b.padded = 0;
    if (static_cast<size_t>(b.end - b.pos) < len || static_cast<size_t>(s.end - s.op) < len)
        return false;
    __builtin_memcpy(s.op, b.pos, len);
    s.op += len;
    b.pos += len;
    return true;
}

bool FixedBlock(Inflater& s)
{
    uint8_t lens[288 + 32];
    for (unsigned i = 0; i < 288; i++)
        lens[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    for (unsigned i = 288; i < 288 + 32; i++)
        lens[i] = 5;
    return Build(s.lit, lens, 288, Alphabet::Lit) && Build(s.dist, lens + 288, 32, Alphabet::Dist) &&
           DecodeSymbols(s);
}

// The code lengths of a dynamic block's two codes, themselves coded with
// the code-length code, into lens.
bool ReadCodeLengths(BitInput& b, uint8_t* lens, unsigned total)
{
    unsigned codes = Take(b, 4) + 4;
    uint8_t codeLens[19] = {};
    for (unsigned i = 0; i < codes; i++) {
        if (!Refill(b))
            return false;
        codeLens[CodeOrder[i]] = static_cast<uint8_t>(Take(b, 3));
    }
    uint32_t entries[CodeTableSize];
    Table code{entries, CodeTableSize, CodeBits};
    if (!Build(code, codeLens, 19, Alphabet::Code))
        return false;
    for (unsigned i = 0; i < total;) {
        if (!Refill(b))
            return false;
        uint32_t e = Decode(code, b.bits);
        Consume(b, LengthOf(e));
        unsigned sym = ValueOf(e);
        if (KindOf(e) == Invalid)
            return false;
        if (sym < 16) {
            lens[i++] = static_cast<uint8_t>(sym);
            continue;
        }
        uint8_t repeated = 0;
        unsigned times;
        if (sym == 16) {
            if (i == 0)
                return false;
            repeated = lens[i - 1];
            times = 3 + Take(b, 2);
        } else if (sym == 17) {
            times = 3 + Take(b, 3);
        } else {
            times = 11 + Take(b, 7);
        }
        if (times > total - i)
            return false;
        for (unsigned k = 0; k < times; k++)
            lens[i++] = repeated;
    }
    return true;
}

bool DynamicBlock(Inflater& s)
{
    BitInput& b = s.in;
    if (!Refill(b))
        return false;
    unsigned nlit = Take(b, 5) + 257, ndist = Take(b, 5) + 1;
    if (nlit > MaxLitCodes || ndist > MaxDistCodes)
        return false;
    uint8_t lens[MaxLitCodes + MaxDistCodes];
    if (!ReadCodeLengths(b, lens, nlit + ndist) || lens[EndCode] == 0)
        return false;
    return Build(s.lit, lens, nlit, Alphabet::Lit) && Build(s.dist, lens + nlit, ndist, Alphabet::Dist) &&
           DecodeSymbols(s);
}

// Blocks through the final one. Gives where the DEFLATE data ends: the byte
// after the one that holds its last bit.
const uint8_t* Inflate(Inflater& s)
{
    BitInput& b = s.in;
    for (bool last = false; !last;) {
        if (!Refill(b))
            return nullptr;
        last = Take(b, 1) != 0;
        unsigned type = Take(b, 2);
        bool ok = type == 0 ? StoredBlock(s) : type == 1 ? FixedBlock(s) : type == 2 ? DynamicBlock(s) : false;
        if (!ok)
            return nullptr;
    }
    int64_t real = RealBits(b);
    if (real < 0 || s.op != s.end)
        return nullptr;
    return b.pos - real / 8;
}

inline uint32_t Big32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

// Sums are reduced every 5552 bytes: the most after which b, starting below
// 65521 and growing by at most a + 255 a byte, still fits in 32 bits.
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size)
{
    constexpr uint32_t Mod = 65521;
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (size > 0) {
        size_t n = size < 5552 ? size : 5552;
        size -= n;
        for (; n >= 4; n -= 4, data += 4) {
            a += data[0];
            b += a;
            a += data[1];
            b += a;
            a += data[2];
            b += a;
            a += data[3];
            b += a;
        }
        for (; n > 0; n--, data++) {
            a += *data;
            b += a;
        }
        a %= Mod;
        b %= Mod;
    }
    return b << 16 | a;
}

// The stream at in, then nothing, or (padded) nothing but zero bytes.
static bool DecodeStream(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize, bool padded)
{
    // Two header bytes, at least one of DEFLATE data, four of Adler-32.
    if (in == nullptr || inSize < 7 || (out == nullptr && outSize != 0))
        return false;
    unsigned cmf = in[0], flg = in[1];
    bool deflate = (cmf & 15) == 8 && cmf >> 4 <= 7;  // method 8, window at most 32 KiB
    if (!deflate || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20) != 0)
        return false;  // bad check bits, or a preset dictionary
    const uint8_t* const end = in + inSize;
    Inflater s;
    s.in = BitInput{in + 2, end, 0, 0, 0};
    s.out = s.op = out;
    s.end = out + outSize;
    s.lit = Table{s.litEntries, LitTableSize, LitBits};
    s.dist = Table{s.distEntries, DistTableSize, DistBits};
    const uint8_t* check = Inflate(s);
    if (check == nullptr || end - check < 4 || Adler32(1, out, outSize) != Big32(check))
        return false;
    for (const uint8_t* p = check + 4; p != end; p++)
        if (!padded || *p != 0)
            return false;
    return true;
}

bool ZlibDecode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize)
{
    return DecodeStream(in, inSize, out, outSize, false);
}

bool ZlibDecodePadded(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize)
{
    return DecodeStream(in, inSize, out, outSize, true);
}
