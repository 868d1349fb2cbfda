// DEFLATE decoding (RFC 1951) inside the zlib wrapper (RFC 1950), for
// compressed debug sections: the blocks, the stream's header and check, and
// the entry points. The bit input is in inflatebits.h, the Huffman decoding
// tables in inflatetables.h.
#include "lineinfo/decode/inflate.h"

#include "lineinfo/decode/inflatebits.h"
#include "lineinfo/decode/inflatetables.h"

namespace {

using namespace inflate;

// The order in which a dynamic block gives the code lengths of its code-length code.
const uint8_t CodeOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct Inflater {
    BitInput in;
    uint8_t* out;  // start of the output
    uint8_t* op;   // next byte to write
    uint8_t* end;  // end of the output
    uint32_t litEntries[LitTableSize];
    uint32_t distEntries[DistTableSize];
    Table lit, dist;
    ZlibResult why;  // the reason of a refusal, set where it is found
};

// Records why the stream is refused; false, for the refusing check to return.
bool Refuse(Inflater& s, ZlibResult why)
{
    s.why = why;
    return false;
}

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
    ZlibResult why = ZlibResult::Ok;
    for (;;) {
        if (!Refill(b)) {
            why = ZlibResult::InputEnded;
            break;
        }
        uint32_t e = Decode(lit, b.bits);
        Consume(b, LengthOf(e));
        unsigned kind = KindOf(e);
        if (kind == Literal) {
            if (op == end) {
                why = ZlibResult::OutputFull;
                break;
            }
            *op++ = static_cast<uint8_t>(ValueOf(e));
            continue;
        }
        if (kind != Base) {
            if (kind != EndOfBlock)
                why = ZlibResult::LiteralSymbol;
            break;
        }
        unsigned length = ValueOf(e) + Take(b, ExtraOf(e));
        uint32_t d = Decode(dist, b.bits);
        Consume(b, LengthOf(d));
        if (KindOf(d) != Base) {
            why = ZlibResult::DistanceSymbol;
            break;
        }
        size_t distance = ValueOf(d) + Take(b, ExtraOf(d));
        if (distance > static_cast<size_t>(op - out)) {
            why = ZlibResult::DistanceTooFar;
            break;
        }
        if (length > static_cast<size_t>(end - op)) {
            why = ZlibResult::OutputFull;
            break;
        }
        CopyMatch(op, distance, length, end);
        op += length;
    }
    s.in = b;
    s.op = op;
    s.why = why;
    return why == ZlibResult::Ok;
}

// A stored block: the rest of the current byte is skipped, then LEN, its
// complement and LEN bytes as they are.
bool StoredBlock(Inflater& s)
{
    BitInput& b = s.in;
    Consume(b, b.count & 7);
    if (!Refill(b))  // without it, the check of the bits in hand below refuses the same
        return Refuse(s, ZlibResult::InputEnded);
    uint32_t len = Take(b, 16), nlen = Take(b, 16);
    // Fed-in zeros would make the pair disagree: a block cut short there is
    // told from a wrong complement first.
    int64_t real = RealBits(b);
    if (real < 0)
        return Refuse(s, ZlibResult::InputEnded);
    if (len != (~nlen & 0xFFFF))
        return Refuse(s, ZlibResult::StoredComplement);
    // The whole bytes still in hand go back to the input.
    b.pos -= real / 8;
    b.bits = 0;
    b.count = 0;
    b.padded = 0;
    if (static_cast<size_t>(b.end - b.pos) < len)
        return Refuse(s, ZlibResult::StoredPastInput);
    if (static_cast<size_t>(s.end - s.op) < len)
        return Refuse(s, ZlibResult::OutputFull);
    __builtin_memcpy(s.op, b.pos, len);
    s.op += len;
    b.pos += len;
    return true;
}

// The fixed codes, the same in every fixed block: built by the first one of
// the process and kept, so that a block costs no more than its own bits.
// Their codes are at most 9 and 5 bits long: the primary tables hold them.
uint32_t FixedLitEntries[1u << LitBits];
uint32_t FixedDistEntries[1u << DistBits];
bool FixedBuilt;

bool FixedBlock(Inflater& s)
{
    s.lit = Table{FixedLitEntries, 1u << LitBits, LitBits};
    s.dist = Table{FixedDistEntries, 1u << DistBits, DistBits};
    if (!FixedBuilt) {
        uint8_t lens[288 + 32];
        for (unsigned i = 0; i < 288; i++)
            lens[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        for (unsigned i = 288; i < 288 + 32; i++)
            lens[i] = 5;
        FixedBuilt = Build(s.lit, lens, 288, Alphabet::Lit) && Build(s.dist, lens + 288, 32, Alphabet::Dist);
    }
    // The fixed lengths always make their codes: this refuses nothing.
    if (!FixedBuilt)
        return Refuse(s, ZlibResult::LiteralLengths);
    return DecodeSymbols(s);
}

// The code lengths of a dynamic block's two codes, themselves coded with
// the code-length code, into lens.
bool ReadCodeLengths(Inflater& s, uint8_t* lens, unsigned total)
{
    BitInput& b = s.in;
    unsigned codes = Take(b, 4) + 4;
    uint8_t codeLens[19] = {};
    for (unsigned i = 0; i < codes; i++) {
        if (!Refill(b))
            return Refuse(s, ZlibResult::InputEnded);
        codeLens[CodeOrder[i]] = static_cast<uint8_t>(Take(b, 3));
    }
    uint32_t entries[CodeTableSize];
    Table code{entries, CodeTableSize, CodeBits};
    if (!Build(code, codeLens, 19, Alphabet::Code))
        return Refuse(s, ZlibResult::CodeLengthCode);
    for (unsigned i = 0; i < total;) {
        if (!Refill(b))
            return Refuse(s, ZlibResult::InputEnded);
        uint32_t e = Decode(code, b.bits);
        Consume(b, LengthOf(e));
        unsigned sym = ValueOf(e);
        // The code-length code is complete (Build accepts no other), so
        // every pattern is a symbol: this refuses nothing.
        if (KindOf(e) == Invalid)
            return Refuse(s, ZlibResult::CodeLengthCode);
        if (sym < 16) {
            lens[i++] = static_cast<uint8_t>(sym);
            continue;
        }
        uint8_t repeated = 0;
        unsigned times;
        if (sym == 16) {
            if (i == 0)
                return Refuse(s, ZlibResult::RepeatFirst);
            repeated = lens[i - 1];
            times = 3 + Take(b, 2);
        } else if (sym == 17) {
            times = 3 + Take(b, 3);
        } else {
            times = 11 + Take(b, 7);
        }
        if (times > total - i)
            return Refuse(s, ZlibResult::RepeatPastEnd);
        for (unsigned k = 0; k < times; k++)
            lens[i++] = repeated;
    }
    return true;
}

bool DynamicBlock(Inflater& s)
{
    BitInput& b = s.in;
    if (!Refill(b))  // without it, the reading of the code lengths refuses the same
        return Refuse(s, ZlibResult::InputEnded);
    unsigned nlit = Take(b, 5) + 257, ndist = Take(b, 5) + 1;
    if (nlit > MaxLitCodes || ndist > MaxDistCodes)
        return Refuse(s, ZlibResult::TooManyCodes);
    uint8_t lens[MaxLitCodes + MaxDistCodes];
    if (!ReadCodeLengths(s, lens, nlit + ndist))
        return false;
    if (lens[EndCode] == 0)
        return Refuse(s, ZlibResult::NoEndCode);
    s.lit = Table{s.litEntries, LitTableSize, LitBits};
    s.dist = Table{s.distEntries, DistTableSize, DistBits};
    if (!Build(s.lit, lens, nlit, Alphabet::Lit))
        return Refuse(s, ZlibResult::LiteralLengths);
    if (!Build(s.dist, lens + nlit, ndist, Alphabet::Dist))
        return Refuse(s, ZlibResult::DistanceLengths);
    return DecodeSymbols(s);
}

// Blocks through the final one. Gives where the DEFLATE data ends: the byte
// after the one that holds its last bit.
const uint8_t* Inflate(Inflater& s)
{
    BitInput& b = s.in;
    for (bool last = false; !last;) {
        if (!Refill(b)) {
            Refuse(s, ZlibResult::InputEnded);
            return nullptr;
        }
        last = Take(b, 1) != 0;
        unsigned type = Take(b, 2);
        bool ok = type == 0   ? StoredBlock(s)
                  : type == 1 ? FixedBlock(s)
                  : type == 2 ? DynamicBlock(s)
                              : Refuse(s, ZlibResult::ReservedBlock);
        if (!ok)
            return nullptr;
    }
    int64_t real = RealBits(b);
    if (real < 0 || s.op != s.end) {
        Refuse(s, real < 0 ? ZlibResult::InputEnded : ZlibResult::OutputShort);
        return nullptr;
    }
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
static ZlibResult DecodeStream(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize, bool padded)
{
    // Two header bytes, at least one of DEFLATE data, four of Adler-32.
    if (in == nullptr || inSize < 7)
        return ZlibResult::NoInput;
    if (out == nullptr && outSize != 0)
        return ZlibResult::NoOutput;
    unsigned cmf = in[0], flg = in[1];
    if ((cmf & 15) != 8 || cmf >> 4 > 7)  // method 8, window at most 32 KiB
        return ZlibResult::NotDeflate;
    if ((cmf * 256 + flg) % 31 != 0)
        return ZlibResult::HeaderCheck;
    if ((flg & 0x20) != 0)
        return ZlibResult::PresetDictionary;
    const uint8_t* const end = in + inSize;
    Inflater s;
    s.in = BitInput{in + 2, end, 0, 0, 0};
    s.out = s.op = out;
    s.end = out + outSize;
    s.why = ZlibResult::Ok;
    const uint8_t* check = Inflate(s);
    if (check == nullptr)
        return s.why;
    if (end - check < 4)
        return ZlibResult::NoChecksum;
    if (Adler32(1, out, outSize) != Big32(check))
        return ZlibResult::Checksum;
    for (const uint8_t* p = check + 4; p != end; p++)
        if (!padded || *p != 0)
            return ZlibResult::TrailingBytes;
    return ZlibResult::Ok;
}

ZlibResult ZlibDecode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize)
{
    return DecodeStream(in, inSize, out, outSize, false);
}

ZlibResult ZlibDecodePadded(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize)
{
    return DecodeStream(in, inSize, out, outSize, true);
}
