/*
 * Produces DEFLATE blocks and zlib streams for decoder tests. Everything bit-sized ends up in
 * DeflateWriter::Bits, which gathers bits in a partial byte and appends it once full, so the order
 * of calls is the order in the stream. Canonical codes are computed from lengths and used by
 * SymbolWriter, which holds a reference to the writer it shares with the block headers. Few
 * arguments are checked, which lets tests write inconsistent streams on purpose. Finish pads the
 * last byte before the result is wrapped or decoded.
 */
#include "deflatewriter.h"

// Between calls `pending` holds fewer than 8 bits, filled from the low end. Bits(1, 1) then
// Bits(2, 2) leave binary 101 there with count 3. With n = 0 nothing is written, which Match
// relies on for codes without extra bits.
void DeflateWriter::Bits(uint32_t v, unsigned n)
{
    for (unsigned i = 0; i < n; i++) {
        pending |= uint64_t{(v >> i) & 1} << count;
        if (++count == 8) {
            bytes.push_back(static_cast<uint8_t>(pending));
            pending = 0;
            count = 0;
        }
    }
}

void DeflateWriter::Code(uint32_t code, unsigned n)
{
    for (unsigned i = n; i-- > 0;)
        Bits((code >> i) & 1, 1);
}

void DeflateWriter::Align()
{
    while (count != 0)
        Bits(0, 1);
}

std::vector<uint8_t> DeflateWriter::Finish()
{
    Align();
    return bytes;
}

// Data bytes can bypass Bits because Align and the two 16-bit fields leave no partial byte. The
// length field keeps 16 bits, so it matches data of at most 65535 bytes.
void DeflateWriter::Stored(bool last, const std::string& data, bool complement)
{
    Bits(last, 1);
    Bits(0, 2);
    Align();
    uint32_t len = static_cast<uint32_t>(data.size());
    Bits(len, 16);
    Bits(complement ? ~len & 0xFFFF : len, 16);
    for (char c : data)
        bytes.push_back(static_cast<uint8_t>(c));
}

void DeflateWriter::FixedHeader(bool last, unsigned type)
{
    Bits(last, 1);
    Bits(type, 2);
}

// Lengths must be below 16. Codes of one length are consecutive in symbol order, and each length
// starts after the shorter codes, shifted by one bit. Lengths {2, 1, 3, 3} give the codes 10, 0,
// 110 and 111.
Canonical CanonicalCode(const std::vector<uint8_t>& lens)
{
    Canonical c{lens, std::vector<uint32_t>(lens.size())};
    unsigned count[16] = {};
    for (uint8_t l : lens)
        count[l]++;
    // Unused symbols have length 0 and must not push up the first code.
    count[0] = 0;
    uint32_t next[16] = {};
    for (unsigned bits = 1, code = 0; bits < 16; bits++) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    for (size_t s = 0; s < lens.size(); s++)
        if (lens[s] != 0)
            c.codes[s] = next[lens[s]]++;
    return c;
}

Canonical FixedLiteralCode()
{
    std::vector<uint8_t> lens(288);
    // All 288 lengths matter, even for symbols no valid stream uses: the 152 codes of 8 bits start
    // at 48, so the 9-bit codes start at (48 + 152) * 2 = 400.
    for (unsigned i = 0; i < 288; i++)
        lens[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    return CanonicalCode(lens);
}

Canonical FixedDistanceCode()
{
    return CanonicalCode(std::vector<uint8_t>(32, 5));
}

void SymbolWriter::Literals(const std::string& text)
{
    for (char c : text)
        Literal(static_cast<uint8_t>(c));
}

void SymbolWriter::Match(unsigned length, unsigned distance)
{
    static const unsigned lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const unsigned distBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                          33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                          1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    // Searching from the top gives 258 its own symbol without extra bits. Length 20 stops at base
    // 19, index 12: symbol 269 with value 1 in 2 extra bits. A length below 3 would run off the
    // table's start.
    unsigned l = 28;
    while (lengthBase[l] > length)
        l--;
    unsigned lextra = l < 8 || l == 28 ? 0 : (l - 4) / 4;
    Symbol(257 + l);
    w.Bits(length - lengthBase[l], lextra);
    unsigned d = 29;
    while (distBase[d] > distance)
        d--;
    // Distance codes come in pairs with equally many extra bits: distance 100 uses base 97, index
    // 13, and value 3 in 5 bits.
    unsigned dextra = d < 4 ? 0 : (d - 2) / 2;
    w.Code(dist.codes[d], dist.lens[d]);
    w.Bits(distance - distBase[d], dextra);
}

DynamicHeader PlainHeader(const std::vector<uint8_t>& litLens, const std::vector<uint8_t>& distLens)
{
    DynamicHeader h{static_cast<unsigned>(litLens.size()),
                    static_cast<unsigned>(distLens.size()),
                    std::vector<uint8_t>(19, 0),
                    {}};
    // Sixteen codes of 4 bits fill the code space exactly, so the repeat symbols 16 to 18 stay
    // unused.
    for (unsigned s = 0; s < 16; s++)
        h.codeLens[s] = 4;
    for (uint8_t l : litLens)
        h.sequence.push_back({l, 0});
    for (uint8_t l : distLens)
        h.sequence.push_back({l, 0});
    return h;
}

void WriteDynamicHeader(DeflateWriter& w, bool last, const DynamicHeader& h)
{
    // The format fixes this order for sending the code-length code's lengths. All 19 are sent,
    // trailing zeros included.
    static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    w.Bits(last, 1);
    w.Bits(2, 2);
    w.Bits(h.nlit - 257, 5);
    w.Bits(h.ndist - 1, 5);
    w.Bits(19 - 4, 4);
    for (unsigned i = 0; i < 19; i++)
        w.Bits(h.codeLens[order[i]], 3);
    Canonical code = CanonicalCode(h.codeLens);
    static const unsigned extra[3] = {2, 3, 7};
    // The counts sent above come from nlit and ndist, not from this sequence, so the two can
    // disagree. A value is the raw extra bits: symbol 16 with value 0 repeats the previous length
    // three times.
    for (auto [symbol, value] : h.sequence) {
        w.Code(code.codes[symbol], code.lens[symbol]);
        if (symbol >= 16)
            w.Bits(value, extra[symbol - 16]);
    }
}

uint32_t AdlerByDefinition(const std::string& data)
{
    uint32_t a = 1, b = 0;
    for (char c : data) {
        // Reducing at each step keeps both sums below 65521, so each fits its 16-bit half of the
        // result. Empty input gives 1.
        a = (a + static_cast<uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

std::vector<uint8_t> ZlibWrap(const std::vector<uint8_t>& deflate, const std::string& decoded)
{
    std::vector<uint8_t> z = {0x78, 0x01};
    for (uint8_t b : deflate)
        z.push_back(b);
    // The checksum goes out high byte first, unlike the low-first fields inside DEFLATE.
    uint32_t adler = AdlerByDefinition(decoded);
    for (int shift = 24; shift >= 0; shift -= 8)
        z.push_back(static_cast<uint8_t>(adler >> shift));
    return z;
}
