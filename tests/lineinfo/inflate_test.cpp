// The zlib stream decoder: streams written block by block and symbol by
// symbol, what each decodes to, and the ways a stream can be wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "deflatewriter.h"
#include "lineinfo/decode/inflate.h"
#include "lineinfo/workcounts.h"

namespace {

constexpr size_t Guard = 64;
constexpr uint8_t GuardByte = 0xA5;

// Decodes z into outSize bytes and says why it was refused (Ok when it was
// not); `guarded` tells whether the bytes after them were left alone.
ZlibResult Decoding(const std::vector<uint8_t>& z, size_t outSize, std::string* out = nullptr,
                    bool* guarded = nullptr, bool padded = false)
{
    std::vector<uint8_t> buffer(outSize + Guard, GuardByte);
    ZlibResult why = padded ? ZlibDecodePadded(z.data(), z.size(), buffer.data(), outSize)
                            : ZlibDecode(z.data(), z.size(), buffer.data(), outSize);
    if (out != nullptr)
        out->assign(reinterpret_cast<const char*>(buffer.data()), outSize);
    if (guarded != nullptr) {
        *guarded = true;
        for (size_t i = outSize; i < buffer.size(); i++)
            *guarded = *guarded && buffer[i] == GuardByte;
    }
    return why;
}

bool Decode(const std::vector<uint8_t>& z, size_t outSize, std::string* out = nullptr, bool* guarded = nullptr,
            bool padded = false)
{
    return Decoding(z, outSize, out, guarded, padded) == ZlibResult::Ok;
}

std::string Repeat(const std::string& s, size_t times)
{
    std::string r;
    for (size_t i = 0; i < times; i++)
        r += s;
    return r;
}

// Bytes no match can shorten, for filling a window.
std::string Noise(size_t n, uint32_t seed = 7)
{
    std::string s(n, 0);
    for (char& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    return s;
}

// ---- Writing the cases' streams ----

// One step of a block's body: literals, a match with its extra bits, or,
// for damaged blocks, a literal/length symbol alone or a code written as it
// is.
struct Op {
    enum class Kind { Literals, Match, Symbol, Code } kind;
    std::string text;       // Literals
    unsigned a = 0, b = 0;  // Match: length, distance; Symbol: symbol; Code: code, bits
};

Op Lit(std::string text)
{
    return {Op::Kind::Literals, std::move(text)};
}

Op Match(unsigned length, unsigned distance)
{
    return {Op::Kind::Match, "", length, distance};
}

Op Sym(unsigned symbol)
{
    return {Op::Kind::Symbol, "", symbol};
}

Op RawCode(uint32_t code, unsigned bits)
{
    return {Op::Kind::Code, "", code, bits};
}

void Write(SymbolWriter& s, const std::vector<Op>& body)
{
    for (const Op& op : body)
        switch (op.kind) {
        case Op::Kind::Literals: s.Literals(op.text); break;
        case Op::Kind::Match: s.Match(op.a, op.b); break;
        case Op::Kind::Symbol: s.Symbol(op.a); break;
        case Op::Kind::Code: s.w.Code(op.a, op.b); break;
        }
}

// Stored blocks holding `blocks` in turn, the last of them final unless
// `lastIsFinal` is false.
std::vector<uint8_t> StoredBlocks(const std::vector<std::string>& blocks, bool lastIsFinal = true)
{
    DeflateWriter w;
    for (size_t i = 0; i < blocks.size(); i++)
        w.Stored(lastIsFinal && i + 1 == blocks.size(), blocks[i]);
    return w.Finish();
}

// A fixed-code final block: `body`, then the end code.
std::vector<uint8_t> Fixed(const std::vector<Op>& body)
{
    DeflateWriter w;
    w.FixedHeader(true);
    SymbolWriter s{w, FixedLiteralCode(), FixedDistanceCode()};
    Write(s, body);
    s.End();
    return w.Finish();
}

// A dynamic final block with these code lengths, sent by `header` or by
// their plain header: `body`, then the end code.
std::vector<uint8_t> Dynamic(const std::vector<uint8_t>& litLens, const std::vector<uint8_t>& distLens,
                             const std::vector<Op>& body,
                             const std::optional<DynamicHeader>& header = std::nullopt)
{
    DeflateWriter w;
    WriteDynamicHeader(w, true, header ? *header : PlainHeader(litLens, distLens));
    SymbolWriter s{w, CanonicalCode(litLens), CanonicalCode(distLens)};
    Write(s, body);
    s.End();
    return w.Finish();
}

// A complete literal/length code of all 286 symbols: 226 of 8 bits, 60 of 9.
std::vector<uint8_t> FlatLiteralLengths()
{
    std::vector<uint8_t> lens(286, 9);
    for (unsigned s = 0; s < 226; s++)
        lens[s] = 8;
    return lens;
}

// A complete distance code of all 30 symbols: 2 of 4 bits, 28 of 5.
std::vector<uint8_t> FlatDistanceLengths()
{
    std::vector<uint8_t> lens(30, 5);
    lens[0] = lens[1] = 4;
    return lens;
}

// A literal/length code of the end code alone, of `bits` bits.
std::vector<uint8_t> EndCodeAlone(uint8_t bits)
{
    std::vector<uint8_t> lens(257, 0);
    lens[256] = bits;
    return lens;
}

// `lens` with the length of each symbol named in `changes` set.
std::vector<uint8_t> Edited(std::vector<uint8_t> lens,
                            std::initializer_list<std::pair<size_t, uint8_t>> changes)
{
    for (auto [symbol, len] : changes)
        lens[symbol] = len;
    return lens;
}

std::vector<uint8_t> Appended(std::vector<uint8_t> bytes, uint8_t byte)
{
    bytes.push_back(byte);
    return bytes;
}

// ---- Streams that decode ----

struct Stream {
    std::vector<uint8_t> deflate;
    std::string decoded;  // what it stands for
};

std::string AllByteValues()
{
    std::string all;
    for (int i = 0; i < 256; i++)
        all += static_cast<char>(i);
    return all;
}

// A fixed block ending "ab", then a final stored block of "cd" that starts
// off a byte boundary.
std::vector<uint8_t> StoredAfterFixed()
{
    DeflateWriter w;
    w.FixedHeader(false);
    SymbolWriter s{w, FixedLiteralCode(), FixedDistanceCode()};
    s.Literals("ab");
    s.End();
    w.Stored(true, "cd");
    return w.Finish();
}

// "abcdefg", then matches 1 to 7 back of every length from 3 to 40, each
// followed by a literal, then room after them.
Stream MatchesOneToSevenBack()
{
    std::string o = "abcdefg";
    std::vector<Op> body = {Lit(o)};
    for (unsigned d = 1; d <= 7; d++)
        for (unsigned len = 3; len <= 40; len++) {
            body.push_back(Match(len, d));
            for (unsigned i = 0; i < len; i++)
                o += o[o.size() - d];
            body.push_back(Lit(std::string(1, static_cast<char>('0' + d))));
            o += static_cast<char>('0' + d);
        }
    body.push_back(Lit("--------"));
    o += "--------";
    return {Fixed(body), o};
}

// 286 bytes of the alphabet, then a match of every length 26 back.
Stream EveryLengthCode()
{
    std::string o = Repeat("abcdefghijklmnopqrstuvwxyz", 11);
    std::vector<Op> body = {Lit(o)};
    for (unsigned len = 3; len <= 258; len++) {
        body.push_back(Match(len, 26));
        for (unsigned i = 0; i < len; i++)
            o += o[o.size() - 26];
    }
    return {Fixed(body), o};
}

// A stored window of 32,768 bytes of noise, then a fixed block of a match
// at the smallest distance of every distance code, and at 32,767.
Stream EveryDistanceCode()
{
    std::string window = Noise(32768);
    const unsigned distances[] = {1,    2,    3,    4,    5,    6,    7,     9,     13,    17,    25,
                                  33,   49,   65,   97,   129,  193,  257,   385,   513,   769,   1025,
                                  1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32767, 32768};
    std::string o = window;
    std::vector<Op> body;
    for (unsigned d : distances) {
        body.push_back(Match(5, d));
        for (unsigned i = 0; i < 5; i++)
            o += o[o.size() - d];
    }
    std::vector<uint8_t> deflate = StoredBlocks({window}, false);
    std::vector<uint8_t> fixed = Fixed(body);
    deflate.insert(deflate.end(), fixed.begin(), fixed.end());
    return {deflate, o};
}

// Lengths 1..8 leave four 10-bit slots: one 10-bit code, a slot split into
// two 11-bit codes, one into 11..15 and 15, one into four 12-bit codes.
// Symbols: 'a'..'h' at 1..8 bits, then the rest.
std::vector<uint8_t> DeepLiteralLengths()
{
    std::vector<uint8_t> lit(286, 0);
    const char shallow[] = "abcdefgh";
    for (int i = 0; i < 8; i++)
        lit[static_cast<uint8_t>(shallow[i])] = static_cast<uint8_t>(i + 1);
    const std::pair<unsigned, uint8_t> deep[] = {{'i', 10}, {'j', 11}, {'k', 11}, {'l', 11}, {'m', 12},
                                                 {'n', 13}, {'o', 14}, {'p', 15}, {256, 15}, {'q', 12},
                                                 {'r', 12}, {'s', 12}, {'t', 12}};
    for (auto [sym, len] : deep)
        lit[sym] = len;
    return lit;
}

// Literals 0..253 of 8 bits, 254..257 of 9, then 28 literal/length and 2
// distance lengths of 0; distances 2..5 of 4 bits, the rest 5.
std::vector<uint8_t> RepeatedLiteralLengths()
{
    std::vector<uint8_t> lit(286, 0);
    for (unsigned s = 0; s < 258; s++)
        lit[s] = s < 254 ? 8 : 9;
    return lit;
}

std::vector<uint8_t> RepeatedDistanceLengths()
{
    std::vector<uint8_t> dist(30, 5);
    dist[0] = dist[1] = 0;
    for (unsigned s = 2; s < 6; s++)
        dist[s] = 4;
    return dist;
}

// The lengths above sent with repeat codes 16, 17 and 18, a run of zeros
// running on into the distance lengths.
DynamicHeader RepeatCodesHeader()
{
    DynamicHeader h{286, 30, std::vector<uint8_t>(19, 4), {}};
    for (unsigned s = 10; s < 16; s++)
        h.codeLens[s] = 5;  // 13 codes of 4 bits, 6 of 5
    h.sequence.push_back({8, 0});
    for (int i = 0; i < 42; i++)
        h.sequence.push_back({16, 3});                                // 1 + 42 * 6 = 253
    h.sequence.insert(h.sequence.end(), {{8, 0}, {9, 0}, {16, 0}});   // 254 + 4 = 258
    h.sequence.insert(h.sequence.end(), {{18, 8}, {17, 7}, {0, 0}});  // 19 + 10 + 1 zeros, to 288
    h.sequence.insert(h.sequence.end(), {{4, 0}, {16, 0}, {5, 0}, {16, 3}, {16, 3}, {16, 3}, {16, 2}});
    return h;
}

struct GoodCase {
    const char* name;
    Stream stream;
};

std::vector<GoodCase> GoodCases()
{
    const std::string twenty = "abcdefghijklmnopqrst";
    return {
        {.name = "stored, empty", .stream = {.deflate = StoredBlocks({""}), .decoded = ""}},
        // The sums reach their largest between reductions: a reduction every
        // 5,553 bytes or more would let the second one overflow.
        {.name = "stored, 11,106 bytes of 0xFF",
         .stream = {.deflate = StoredBlocks({std::string(11106, '\xFF')}),
                    .decoded = std::string(11106, '\xFF')}},
        {.name = "stored blocks, the last one empty",
         .stream = {.deflate = StoredBlocks({"hello, ", "world", ""}), .decoded = "hello, world"}},
        {.name = "stored block of 65535 bytes",
         .stream = {.deflate = StoredBlocks({Noise(65535)}), .decoded = Noise(65535)}},
        {.name = "stored block after a fixed one, off a byte boundary",
         .stream = {.deflate = StoredAfterFixed(), .decoded = "abcd"}},
        {.name = "fixed: every literal value",
         .stream = {.deflate = Fixed({Lit(AllByteValues())}), .decoded = AllByteValues()}},
        {.name = "fixed: distance 1 repeats one byte, overlapping, 258 at a time",
         .stream = {.deflate = Fixed({Lit("x"), Match(258, 1), Match(3, 1)}),
                    .decoded = std::string(262, 'x')}},
        {.name = "fixed: short distances overlap their own output",
         .stream = {.deflate = Fixed({Lit("abc"), Match(10, 3), Lit("0123456"), Match(20, 7), Lit("01234567"),
                                      Match(17, 8)}),
                    .decoded = "abc" + Repeat("abc", 3) + "a" + "0123456" + Repeat("0123456", 2) + "012345" +
                               "01234567" + Repeat("01234567", 2) + "0"}},
        {.name = "fixed: matches 1 to 7 back, of every length up to 40, with room after them",
         .stream = MatchesOneToSevenBack()},
        {.name = "fixed: every length code", .stream = EveryLengthCode()},
        {.name = "fixed: every distance code, out to 32768", .stream = EveryDistanceCode()},
        {.name = "dynamic: plain lengths",
         .stream = {.deflate =
                        Dynamic(FlatLiteralLengths(), FlatDistanceLengths(), {Lit("dynamic "), Match(16, 8)}),
                    .decoded = "dynamic dynamic dynamic "}},
        {.name = "dynamic: one distance code of one bit",
         .stream = {.deflate = Dynamic(FlatLiteralLengths(), {1}, {Lit("zz"), Match(5, 1)}),
                    .decoded = "zzzzzzz"}},
        {.name = "dynamic: no distance codes, literals only",
         .stream = {.deflate = Dynamic(FlatLiteralLengths(), {0}, {Lit("only literals")}),
                    .decoded = "only literals"}},
        {.name = "dynamic: an end code of one bit and nothing else",
         .stream = {.deflate = Dynamic(EndCodeAlone(1), {0}, {}), .decoded = ""}},
        {.name = "dynamic: codes of 10 to 15 bits, through second-level tables",
         .stream = {.deflate = Dynamic(DeepLiteralLengths(), {0}, {Lit(twenty + twenty)}),
                    .decoded = twenty + twenty}},
        {.name = "dynamic: repeat codes 16, 17 and 18, a run of zeros into the distance lengths",
         .stream = {.deflate = Dynamic(RepeatedLiteralLengths(), RepeatedDistanceLengths(),
                                       {Lit("rep"), Match(3, 3), Match(3, 3)}, RepeatCodesHeader()),
                    .decoded = "repreprep"}},
    };
}

TEST(Inflate, StreamsDecodeToTheirBytes)
{
    for (const GoodCase& c : GoodCases()) {
        SCOPED_TRACE(c.name);
        const Stream& s = c.stream;
        std::vector<uint8_t> z = ZlibWrap(s.deflate, s.decoded);
        std::string out;
        bool guarded = false;
        EXPECT_TRUE(Decode(z, s.decoded.size(), &out, &guarded));
        EXPECT_TRUE(out == s.decoded);
        EXPECT_TRUE(guarded);
        // One byte more or less than the stream holds.
        EXPECT_FALSE(Decode(z, s.decoded.size() + 1, nullptr, &guarded));
        EXPECT_TRUE(guarded);
        if (!s.decoded.empty()) {
            EXPECT_FALSE(Decode(z, s.decoded.size() - 1, nullptr, &guarded));
            EXPECT_TRUE(guarded) << "nothing is written past the stated size";
        }
        // Cut short anywhere (in long streams, near the ends and at steps between).
        for (size_t n = 0; n < z.size(); n += n < 600 || n + 600 > z.size() ? 1 : 97) {
            std::vector<uint8_t> cut(z.begin(), z.begin() + static_cast<ptrdiff_t>(n));
            ASSERT_FALSE(Decode(cut, s.decoded.size(), nullptr, &guarded)) << "cut at " << n;
            ASSERT_TRUE(guarded);
        }
    }
}

// ---- Streams that do not ----

std::vector<uint8_t> Hello()
{
    return ZlibWrap(StoredBlocks({"hello"}), "hello");
}

std::vector<uint8_t> FlipLowBit(std::vector<uint8_t> z, size_t at)
{
    z[at] ^= 1;
    return z;
}

std::vector<uint8_t> FlipLastLowBit(std::vector<uint8_t> z)
{
    z.back() ^= 1;
    return z;
}

// `z` with its header's two bytes set to `cmf` and `flg`, the check bits
// added to `flg` so that the header check holds.
std::vector<uint8_t> WithHeader(std::vector<uint8_t> z, uint8_t cmf, uint8_t flg)
{
    z[0] = cmf;
    z[1] = static_cast<uint8_t>(flg + (31 - (((cmf << 8) | flg) % 31)) % 31);
    return z;
}

std::vector<uint8_t> DropLast(std::vector<uint8_t> z, size_t n)
{
    z.resize(z.size() - n);
    return z;
}

std::vector<uint8_t> KeepFirst(std::vector<uint8_t> z, size_t n)
{
    z.resize(n);
    return z;
}

// A fixed block of "abc", then the first three bits of a final stored
// block, and the Adler-32 of "abc".
std::vector<uint8_t> StoredHeaderAfterFixed()
{
    DeflateWriter w;
    w.FixedHeader(false);
    SymbolWriter s{w, FixedLiteralCode(), FixedDistanceCode()};
    s.Literals("abc");
    s.End();
    w.Bits(1, 1);
    w.Bits(0, 2);
    return ZlibWrap(w.Finish(), "abc");
}

// A final stored block of "hello" whose NLEN is its LEN, not its complement.
std::vector<uint8_t> StoredWithoutComplement()
{
    DeflateWriter w;
    w.Stored(true, "hello", false);
    return ZlibWrap(w.Finish(), "hello");
}

// A final stored block of "hello" that says it holds 255 bytes.
std::vector<uint8_t> StoredLengthPastInput()
{
    std::vector<uint8_t> d = StoredBlocks({"hello"});
    d[1] = 0xFF, d[2] = 0x00, d[3] = 0x00, d[4] = 0xFF;  // LEN 255
    return ZlibWrap(d, "hello");
}

// A final block of type 3, then 16 bits of zeros.
std::vector<uint8_t> ReservedBlockType()
{
    DeflateWriter w;
    w.FixedHeader(true, 3);
    w.Bits(0, 16);
    return ZlibWrap(w.Finish(), "");
}

// A dynamic block's header alone, then the end code of `lit` when it has
// one, so that only the header's lengths can make it fail.
std::vector<uint8_t> DynamicWith(const DynamicHeader& h, const std::vector<uint8_t>& lit = FlatLiteralLengths())
{
    DeflateWriter w;
    WriteDynamicHeader(w, true, h);
    Canonical c = CanonicalCode(lit);
    if (lit.size() > 256 && lit[256] != 0)
        w.Code(c.codes[256], c.lens[256]);
    return ZlibWrap(w.Finish(), "");
}

// The same for the plain header of these lengths.
std::vector<uint8_t> HeaderFor(const std::vector<uint8_t>& lit, const std::vector<uint8_t>& dist)
{
    return DynamicWith(PlainHeader(lit, dist), lit);
}

// The plain header of the flat codes with these code-length code lengths.
DynamicHeader WithCodeLengthLengths(std::initializer_list<std::pair<size_t, uint8_t>> changes)
{
    DynamicHeader h = PlainHeader(FlatLiteralLengths(), FlatDistanceLengths());
    h.codeLens = Edited(h.codeLens, changes);
    return h;
}

// The plain header of the flat codes starting with a repeat of the previous
// length, the code-length code kept complete.
DynamicHeader RepeatWithNoneBefore()
{
    DynamicHeader h = WithCodeLengthLengths({{16, 4}, {15, 5}, {14, 5}});
    h.sequence.insert(h.sequence.begin(), {16, 0});
    h.sequence.resize(h.sequence.size() - 3);
    return h;
}

// The plain header of the flat codes whose last ten lengths are sent as a
// repeat of zeros of 11 at least.
DynamicHeader ZerosPastTheLastLength()
{
    DynamicHeader h = WithCodeLengthLengths({{18, 4}, {15, 5}, {14, 5}});
    h.sequence.resize(h.sequence.size() - 10);
    h.sequence.push_back({18, 0});
    return h;
}

// Lengths of no literal/length code and one distance code, under a
// code-length code of symbol 0 alone, of one bit.
std::vector<uint8_t> CodeLengthCodeOfOneBit()
{
    DynamicHeader h = PlainHeader(std::vector<uint8_t>(257, 0), {0});
    h.codeLens = std::vector<uint8_t>(19, 0);
    h.codeLens[0] = 1;
    h.sequence.clear();
    for (int i = 0; i < 258; i++)
        h.sequence.push_back({0, 0});
    return DynamicWith(h, std::vector<uint8_t>(257, 0));
}

// A dynamic block whose literal/length code is the end code alone, of one
// bit, sent as `pattern`: 0 is the end code, 1 is a pattern no code has.
std::vector<uint8_t> EndCodeAloneSentAs(uint32_t pattern)
{
    DeflateWriter w;
    WriteDynamicHeader(w, true, PlainHeader(EndCodeAlone(1), {0}));
    w.Code(pattern, 1);
    return ZlibWrap(w.Finish(), "");
}

struct BadCase {
    const char* name;
    std::vector<uint8_t> stream;
    size_t outSize;
    ZlibResult why;  // the check that refuses it, before any other could
};

std::vector<BadCase> BadCases()
{
    const std::vector<uint8_t> flatLit = FlatLiteralLengths(), flatDist = FlatDistanceLengths();
    return {
        {.name = "wrong Adler-32",
         .stream = FlipLastLowBit(Hello()),
         .outSize = 5,
         .why = ZlibResult::Checksum},
        {.name = "byte after the Adler-32",
         .stream = Appended(Hello(), 1),
         .outSize = 5,
         .why = ZlibResult::TrailingBytes},
        {.name = "header check bits wrong",
         .stream = FlipLowBit(Hello(), 1),
         .outSize = 5,
         .why = ZlibResult::HeaderCheck},
        {.name = "preset dictionary",
         .stream = WithHeader(Hello(), 0x78, 0x20),
         .outSize = 5,
         .why = ZlibResult::PresetDictionary},
        {.name = "method other than 8",
         .stream = WithHeader(Hello(), 0x77, 0),
         .outSize = 5,
         .why = ZlibResult::NotDeflate},
        {.name = "window above 32 KiB",
         .stream = WithHeader(Hello(), 0x88, 0),
         .outSize = 5,
         .why = ZlibResult::NotDeflate},
        // With its Adler-32 after it, the checksum's bits would be read as a
        // block: the stream ends where the final block should be.
        {.name = "no final block",
         .stream = DropLast(ZlibWrap(StoredBlocks({"hello"}, false), "hello"), 4),
         .outSize = 5,
         .why = ZlibResult::InputEnded},
        {.name = "fewer bytes than the smallest stream",
         .stream = KeepFirst(Hello(), 6),
         .outSize = 5,
         .why = ZlibResult::NoInput},
        {.name = "the Adler-32 cut short",
         .stream = DropLast(Hello(), 2),
         .outSize = 5,
         .why = ZlibResult::NoChecksum},
        // A fixed block, then a stored block's header with nothing after it:
        // its length is read from the zeros fed in past the input.
        {.name = "stored block cut in its length",
         .stream = DropLast(StoredHeaderAfterFixed(), 4),
         .outSize = 3,
         .why = ZlibResult::InputEnded},
        {.name = "stored length and complement disagree",
         .stream = StoredWithoutComplement(),
         .outSize = 5,
         .why = ZlibResult::StoredComplement},
        {.name = "stored block longer than the input",
         .stream = StoredLengthPastInput(),
         .outSize = 5,
         .why = ZlibResult::StoredPastInput},
        {.name = "stored block longer than the output",
         .stream = Hello(),
         .outSize = 4,
         .why = ZlibResult::OutputFull},
        {.name = "stream shorter than the output",
         .stream = Hello(),
         .outSize = 6,
         .why = ZlibResult::OutputShort},
        {.name = "block type 3", .stream = ReservedBlockType(), .outSize = 0, .why = ZlibResult::ReservedBlock},
        {.name = "distance before the start",
         .stream = ZlibWrap(Fixed({Match(3, 1)}), "xxx"),
         .outSize = 3,
         .why = ZlibResult::DistanceTooFar},
        {.name = "distance one past the output",
         .stream = ZlibWrap(Fixed({Lit("ab"), Match(3, 3)}), "abxyz"),
         .outSize = 5,
         .why = ZlibResult::DistanceTooFar},
        {.name = "match past the stated size",
         .stream = ZlibWrap(Fixed({Lit("a"), Match(10, 1)}), std::string(11, 'a')),
         .outSize = 10,
         .why = ZlibResult::OutputFull},
        {.name = "literal past the stated size",
         .stream = ZlibWrap(Fixed({Lit("abc")}), "abc"),
         .outSize = 2,
         .why = ZlibResult::OutputFull},
        {.name = "fixed literal/length code 286",
         .stream = ZlibWrap(Fixed({Sym(286)}), ""),
         .outSize = 0,
         .why = ZlibResult::LiteralSymbol},
        {.name = "fixed literal/length code 287",
         .stream = ZlibWrap(Fixed({Sym(287)}), ""),
         .outSize = 0,
         .why = ZlibResult::LiteralSymbol},
        {.name = "fixed distance code 30",
         .stream = ZlibWrap(Fixed({Lit("a"), Sym(257), RawCode(30, 5)}), "aaaa"),
         .outSize = 4,
         .why = ZlibResult::DistanceSymbol},
        {.name = "fixed distance code 31",
         .stream = ZlibWrap(Fixed({Lit("a"), Sym(257), RawCode(31, 5)}), "aaaa"),
         .outSize = 4,
         .why = ZlibResult::DistanceSymbol},
        {.name = "a literal/length code claims a pattern twice",
         .stream = HeaderFor(Edited(flatLit, {{230, 8}}), flatDist),
         .outSize = 0,
         .why = ZlibResult::LiteralLengths},
        {.name = "a literal/length code leaves patterns over",
         .stream = HeaderFor(Edited(flatLit, {{100, 9}}), flatDist),
         .outSize = 0,
         .why = ZlibResult::LiteralLengths},
        {.name = "a distance code leaves patterns over",
         .stream = HeaderFor(flatLit, Edited(flatDist, {{0, 5}})),
         .outSize = 0,
         .why = ZlibResult::DistanceLengths},
        {.name = "a distance code of two codes of two bits",
         .stream = HeaderFor(flatLit, {2, 2}),
         .outSize = 0,
         .why = ZlibResult::DistanceLengths},
        {.name = "no end-of-block code",
         .stream = HeaderFor(Edited(flatLit, {{256, 0}, {226, 8}}), flatDist),
         .outSize = 0,
         .why = ZlibResult::NoEndCode},
        {.name = "the code-length code leaves patterns over",
         .stream = DynamicWith(WithCodeLengthLengths({{15, 5}})),
         .outSize = 0,
         .why = ZlibResult::CodeLengthCode},
        {.name = "the code-length code is one code of one bit",
         .stream = CodeLengthCodeOfOneBit(),
         .outSize = 0,
         .why = ZlibResult::CodeLengthCode},
        {.name = "repeat of the previous length with none before",
         .stream = DynamicWith(RepeatWithNoneBefore()),
         .outSize = 0,
         .why = ZlibResult::RepeatFirst},
        {.name = "repeat of zeros past the last length",
         .stream = DynamicWith(ZerosPastTheLastLength()),
         .outSize = 0,
         .why = ZlibResult::RepeatPastEnd},
        {.name = "an incomplete code of the end code alone, at length 2",
         .stream = HeaderFor(EndCodeAlone(2), {0}),
         .outSize = 0,
         .why = ZlibResult::LiteralLengths},
        {.name = "287 literal/length codes",
         .stream = HeaderFor(Appended(flatLit, 0), flatDist),
         .outSize = 0,
         .why = ZlibResult::TooManyCodes},
        {.name = "31 distance codes",
         .stream = HeaderFor(flatLit, Appended(flatDist, 0)),
         .outSize = 0,
         .why = ZlibResult::TooManyCodes},
        {.name = "the unused pattern of a one-bit distance code",
         .stream = ZlibWrap(Dynamic(flatLit, {1}, {Lit("a"), Sym(257), RawCode(1, 1)}), "aaaa"),
         .outSize = 4,
         .why = ZlibResult::DistanceSymbol},
        {.name = "a match with no distance codes",
         .stream = ZlibWrap(Dynamic(flatLit, {0}, {Lit("a"), Sym(257)}), "aaaa"),
         .outSize = 4,
         .why = ZlibResult::DistanceSymbol},
        {.name = "an unused pattern of an incomplete literal code",
         .stream = EndCodeAloneSentAs(1),
         .outSize = 0,
         .why = ZlibResult::LiteralSymbol},
    };
}

// A stream that decodes to fewer bytes than the output holds is refused as
// short, even where the bytes it leaves are zero and the Adler-32 of the
// whole output is still its own: bytes summing to 65,520 leave the sums at
// 0 and unchanged by any zero after them.
TEST(Inflate, ShortOutputIsRefusedWhereItsZeroTailKeepsTheChecksum)
{
    std::string data(256, '\xFF');
    data += '\xF0';
    std::string tail = data + '\0';
    ASSERT_EQ(AdlerByDefinition(data), AdlerByDefinition(tail));
    DeflateWriter w;
    w.Stored(true, data);
    std::vector<uint8_t> z = ZlibWrap(w.Finish(), data);
    std::vector<uint8_t> out(tail.size(), 0);
    EXPECT_EQ(ZlibDecode(z.data(), z.size(), out.data(), out.size()), ZlibResult::OutputShort);
    EXPECT_EQ(ZlibDecode(z.data(), z.size(), out.data(), data.size()), ZlibResult::Ok);
}

TEST(Inflate, BadStreamsFailAndStayInTheirBuffer)
{
    for (const BadCase& c : BadCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t>& z = c.stream;
        bool guarded = false;
        EXPECT_EQ(Decoding(z, c.outSize, nullptr, &guarded), c.why);
        EXPECT_TRUE(guarded);
        EXPECT_EQ(Decoding(z, c.outSize, nullptr, &guarded, true), c.why);
    }
}

// The cases above fail for the reason they name: with the one thing wrong
// set right, the same writers make streams that decode.
TEST(Inflate, TheWritersOfTheBadCasesMakeGoodStreams)
{
    EXPECT_TRUE(Decode(Hello(), 5));
    EXPECT_TRUE(Decode(HeaderFor(FlatLiteralLengths(), FlatDistanceLengths()), 0));
    EXPECT_TRUE(Decode(HeaderFor(FlatLiteralLengths(), {1}), 0));
    EXPECT_TRUE(Decode(
        HeaderFor(Edited(FlatLiteralLengths(), {{255, 8}, {256, 10}, {257, 10}}), FlatDistanceLengths()), 0))
        << "a complete code of 10-bit codes";
    EXPECT_TRUE(Decode(ZlibWrap(Fixed({Lit("ab"), Match(3, 2)}), "ababa"), 5));
    EXPECT_TRUE(Decode(ZlibWrap(Fixed({Lit("a"), Sym(257), RawCode(0, 5)}), "aaaa"), 4));
    EXPECT_TRUE(Decode(EndCodeAloneSentAs(0), 0));
}

// In a PE section the stream is followed by the zeros of the file alignment.
TEST(Inflate, PaddedStreamsMayBeFollowedByZerosAlone)
{
    std::vector<uint8_t> z = Hello();
    struct Case {
        size_t zeros;
        bool other;  // a non-zero byte after them
        bool padded, plain;
    } cases[] = {{0, false, true, true},
                 {1, false, true, false},
                 {511, false, true, false},
                 {0, true, false, false},
                 {8, true, false, false}};
    for (const Case& c : cases) {
        std::vector<uint8_t> p = z;
        p.insert(p.end(), c.zeros, 0);
        if (c.other)
            p.push_back(1);
        std::string out;
        EXPECT_EQ(Decode(p, 5, &out, nullptr, true), c.padded) << c.zeros << " " << c.other;
        if (c.padded) {
            EXPECT_EQ(out, "hello");
        }
        EXPECT_EQ(Decode(p, 5), c.plain) << c.zeros << " " << c.other;
    }
}

// The fixed codes are the same in every fixed block: a stream of many of
// them builds no table once the first fixed block of the process has built
// them, so that its cost follows its length, not its blocks times a build.
TEST(Inflate, FixedBlocksShareOneBuildOfTheirTables)
{
    DeflateWriter w;
    SymbolWriter s{w, FixedLiteralCode(), FixedDistanceCode()};
    for (int i = 0; i < 1000; i++) {
        w.FixedHeader(false);
        s.End();
    }
    w.FixedHeader(true);
    s.Literals("ok");
    s.End();
    std::vector<uint8_t> z = ZlibWrap(w.Finish(), "ok");
    std::string out;
    uint32_t before = ZlibTableBuilds();
    ASSERT_TRUE(Decode(z, 2, &out));
    EXPECT_EQ(out, "ok");
    EXPECT_LE(ZlibTableBuilds() - before, 2u) << "the fixed tables are built at most once";
    before = ZlibTableBuilds();
    ASSERT_TRUE(Decode(z, 2, &out));
    EXPECT_EQ(ZlibTableBuilds(), before) << "and kept for later streams";
    // A dynamic block between fixed ones has tables of its own, and the
    // fixed block after it still decodes by the fixed codes.
    DeflateWriter m;
    SymbolWriter f{m, FixedLiteralCode(), FixedDistanceCode()};
    m.FixedHeader(false);
    f.Literals("a");
    f.End();
    std::vector<uint8_t> lit = FlatLiteralLengths(), dist = FlatDistanceLengths();
    WriteDynamicHeader(m, false, PlainHeader(lit, dist));
    SymbolWriter d{m, CanonicalCode(lit), CanonicalCode(dist)};
    d.Literals("b");
    d.End();
    m.FixedHeader(true);
    f.Literals("c");
    f.End();
    ASSERT_TRUE(Decode(ZlibWrap(m.Finish(), "abc"), 3, &out));
    EXPECT_EQ(out, "abc");
}

// An output of no bytes may be given as no buffer at all.
TEST(Inflate, NoOutputBufferForAStreamOfNoBytes)
{
    DeflateWriter w;
    w.Stored(true, "");
    std::vector<uint8_t> z = ZlibWrap(w.Finish(), "");
    EXPECT_EQ(ZlibDecode(z.data(), z.size(), nullptr, 0), ZlibResult::Ok);
    EXPECT_EQ(ZlibDecode(z.data(), z.size(), nullptr, 1), ZlibResult::NoOutput);
}

TEST(Adler32, AgreesWithItsDefinition)
{
    EXPECT_EQ(Adler32(1, nullptr, 0), 1u);
    std::string ff(3 * 5552 + 17, '\xFF');  // the largest sums, across several reductions
    std::string noise = Noise(20000);
    for (const std::string* s : {&ff, &noise})
        for (size_t n : {size_t{1}, size_t{3}, size_t{5551}, size_t{5552}, size_t{5553}, s->size()}) {
            std::string part = s->substr(0, n);
            EXPECT_EQ(Adler32(1, reinterpret_cast<const uint8_t*>(part.data()), n), AdlerByDefinition(part))
                << n;
        }
    // Continued over a second piece.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(noise.data());
    EXPECT_EQ(Adler32(Adler32(1, p, 7000), p + 7000, 13000), AdlerByDefinition(noise));
}

}  // namespace
