// The zlib stream decoder: streams written block by block and symbol by
// symbol, what each decodes to, and the ways a stream can be wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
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

struct Stream {
    std::vector<uint8_t> deflate;
    std::string decoded;  // what it stands for
};

// A fixed-code final block; `body` writes its symbols, not its end.
Stream FixedBlock(const std::function<void(SymbolWriter&)>& body, const std::string& decoded)
{
    DeflateWriter w;
    w.FixedHeader(true);
    SymbolWriter s{w, FixedLiteralCode(), FixedDistanceCode()};
    body(s);
    s.End();
    return {w.Finish(), decoded};
}

// A dynamic final block with these code lengths; `body` writes its symbols.
Stream DynamicBlock(const std::vector<uint8_t>& litLens, const std::vector<uint8_t>& distLens,
                    const std::function<void(SymbolWriter&)>& body, const std::string& decoded,
                    const DynamicHeader* header = nullptr)
{
    DeflateWriter w;
    WriteDynamicHeader(w, true, header != nullptr ? *header : PlainHeader(litLens, distLens));
    SymbolWriter s{w, CanonicalCode(litLens), CanonicalCode(distLens)};
    body(s);
    s.End();
    return {w.Finish(), decoded};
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

// ---- Streams that decode ----

struct GoodCase {
    const char* name;
    std::function<Stream()> make;
};

const GoodCase GoodCases[] = {
    {"stored, empty",
     [] {
         DeflateWriter w;
         w.Stored(true, "");
         return Stream{w.Finish(), ""};
     }},
    // The sums reach their largest between reductions: a reduction every
    // 5,553 bytes or more would let the second one overflow.
    {"stored, 11,106 bytes of 0xFF",
     [] {
         std::string data(11106, '\xFF');
         DeflateWriter w;
         w.Stored(true, data);
         return Stream{w.Finish(), data};
     }},
    {"stored blocks, the last one empty",
     [] {
         DeflateWriter w;
         w.Stored(false, "hello, ");
         w.Stored(false, "world");
         w.Stored(true, "");
         return Stream{w.Finish(), "hello, world"};
     }},
    {"stored block of 65535 bytes",
     [] {
         DeflateWriter w;
         std::string data = Noise(65535);
         w.Stored(true, data);
         return Stream{w.Finish(), data};
     }},
    {"stored block after a fixed one, off a byte boundary",
     [] {
         DeflateWriter w;
         w.FixedHeader(false);
         SymbolWriter s{w, FixedLiteralCode(), FixedDistanceCode()};
         s.Literals("ab");
         s.End();
         w.Stored(true, "cd");
         return Stream{w.Finish(), "abcd"};
     }},
    {"fixed: every literal value",
     [] {
         std::string all;
         for (int i = 0; i < 256; i++)
             all += static_cast<char>(i);
         return FixedBlock([&](SymbolWriter& s) { s.Literals(all); }, all);
     }},
    {"fixed: distance 1 repeats one byte, overlapping, 258 at a time",
     [] {
         return FixedBlock(
             [](SymbolWriter& s) {
                 s.Literal('x');
                 s.Match(258, 1);
                 s.Match(3, 1);
             },
             std::string(262, 'x'));
     }},
    {"fixed: short distances overlap their own output",
     [] {
         return FixedBlock(
             [](SymbolWriter& s) {
                 s.Literals("abc");
                 s.Match(10, 3);
                 s.Literals("0123456");
                 s.Match(20, 7);
                 s.Literals("01234567");
                 s.Match(17, 8);
             },
             "abc" + Repeat("abc", 3) + "a" + "0123456" + Repeat("0123456", 2) + "012345" + "01234567" +
                 Repeat("01234567", 2) + "0");
     }},
    {"fixed: matches 1 to 7 back, of every length up to 40, with room after them",
     [] {
         std::string o = "abcdefg";
         DeflateWriter w;
         w.FixedHeader(true);
         SymbolWriter s{w, FixedLiteralCode(), FixedDistanceCode()};
         s.Literals(o);
         for (unsigned d = 1; d <= 7; d++)
             for (unsigned len = 3; len <= 40; len++) {
                 s.Match(len, d);
                 for (unsigned i = 0; i < len; i++)
                     o += o[o.size() - d];
                 s.Literal(static_cast<uint8_t>('0' + d));
                 o += static_cast<char>('0' + d);
             }
         s.Literals("--------");
         o += "--------";
         s.End();
         return Stream{w.Finish(), o};
     }},
    {"fixed: every length code",
     [] {
         std::string text = "abcdefghijklmnopqrstuvwxyz";
         std::string out = text;
         std::string window = Repeat(text, 11);
         return FixedBlock(
             [&](SymbolWriter& s) {
                 s.Literals(window);
                 for (unsigned len = 3; len <= 258; len++)
                     s.Match(len, 26);
             },
             [&] {
                 std::string o = window;
                 for (unsigned len = 3; len <= 258; len++)
                     for (unsigned i = 0; i < len; i++)
                         o += o[o.size() - 26];
                 return o;
             }());
     }},
    {"fixed: every distance code, out to 32768",
     [] {
         std::string window = Noise(32768);
         const unsigned distances[] = {1,    2,    3,    4,    5,    6,    7,     9,     13,    17,    25,
                                       33,   49,   65,   97,   129,  193,  257,   385,   513,   769,   1025,
                                       1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32767, 32768};
         std::string o = window;
         for (unsigned d : distances)
             for (unsigned i = 0; i < 5; i++)
                 o += o[o.size() - d];
         DeflateWriter w;
         w.Stored(false, window);
         w.FixedHeader(true);
         SymbolWriter s{w, FixedLiteralCode(), FixedDistanceCode()};
         for (unsigned d : distances)
             s.Match(5, d);
         s.End();
         return Stream{w.Finish(), o};
     }},
    {"dynamic: plain lengths",
     [] {
         return DynamicBlock(
             FlatLiteralLengths(), FlatDistanceLengths(),
             [](SymbolWriter& s) {
                 s.Literals("dynamic ");
                 s.Match(16, 8);
             },
             "dynamic dynamic dynamic ");
     }},
    {"dynamic: one distance code of one bit",
     [] {
         std::vector<uint8_t> dist(1, 1);
         return DynamicBlock(
             FlatLiteralLengths(), dist,
             [](SymbolWriter& s) {
                 s.Literals("zz");
                 s.Match(5, 1);
             },
             "zzzzzzz");
     }},
    {"dynamic: no distance codes, literals only",
     [] {
         return DynamicBlock(
             FlatLiteralLengths(), std::vector<uint8_t>(1, 0),
             [](SymbolWriter& s) { s.Literals("only literals"); }, "only literals");
     }},
    {"dynamic: an end code of one bit and nothing else",
     [] {
         std::vector<uint8_t> lit(257, 0);
         lit[256] = 1;
         return DynamicBlock(
             lit, std::vector<uint8_t>(1, 0), [](SymbolWriter&) {}, "");
     }},
    {"dynamic: codes of 10 to 15 bits, through second-level tables",
     [] {
         // Lengths 1..8 leave four 10-bit slots: one 10-bit code, a slot
         // split into two 11-bit codes, one into 11..15 and 15, one into
         // four 12-bit codes. Symbols: 'a'..'h' at 1..8 bits, then the rest.
         std::vector<uint8_t> lit(286, 0);
         const char shallow[] = "abcdefgh";
         for (int i = 0; i < 8; i++)
             lit[static_cast<uint8_t>(shallow[i])] = static_cast<uint8_t>(i + 1);
         const std::pair<unsigned, uint8_t> deep[] = {{'i', 10}, {'j', 11}, {'k', 11}, {'l', 11}, {'m', 12},
                                                      {'n', 13}, {'o', 14}, {'p', 15}, {256, 15}, {'q', 12},
                                                      {'r', 12}, {'s', 12}, {'t', 12}};
         for (auto [sym, len] : deep)
             lit[sym] = len;
         std::string text = "abcdefghijklmnopqrst";
         return DynamicBlock(
             lit, std::vector<uint8_t>(1, 0), [&](SymbolWriter& s) { s.Literals(text + text); }, text + text);
     }},
    {"dynamic: repeat codes 16, 17 and 18, a run of zeros into the distance lengths",
     [] {
         // Literals 0..253 of 8 bits, 254..257 of 9, then 28 literal/length
         // and 2 distance lengths of 0; distances 2..5 of 4 bits, the rest 5.
         std::vector<uint8_t> lit(286, 0);
         for (unsigned s = 0; s < 258; s++)
             lit[s] = s < 254 ? 8 : 9;
         std::vector<uint8_t> dist(30, 5);
         dist[0] = dist[1] = 0;
         for (unsigned s = 2; s < 6; s++)
             dist[s] = 4;
         DynamicHeader h{286, 30, std::vector<uint8_t>(19, 4), {}};
         for (unsigned s = 10; s < 16; s++)
             h.codeLens[s] = 5;  // 13 codes of 4 bits, 6 of 5
         h.sequence.push_back({8, 0});
         for (int i = 0; i < 42; i++)
             h.sequence.push_back({16, 3});                                // 1 + 42 * 6 = 253
         h.sequence.insert(h.sequence.end(), {{8, 0}, {9, 0}, {16, 0}});   // 254 + 4 = 258
         h.sequence.insert(h.sequence.end(), {{18, 8}, {17, 7}, {0, 0}});  // 19 + 10 + 1 zeros, to 288
         h.sequence.insert(h.sequence.end(), {{4, 0}, {16, 0}, {5, 0}, {16, 3}, {16, 3}, {16, 3}, {16, 2}});
         return DynamicBlock(
             lit, dist,
             [](SymbolWriter& s) {
                 s.Literals("rep");
                 s.Match(3, 3);
                 s.Match(3, 3);
             },
             "repreprep", &h);
     }},
};

TEST(Inflate, StreamsDecodeToTheirBytes)
{
    for (const GoodCase& c : GoodCases) {
        SCOPED_TRACE(c.name);
        Stream s = c.make();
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

struct BadCase {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    size_t outSize;
    ZlibResult why;  // the check that refuses it, before any other could
};

std::vector<uint8_t> Wrapped(const Stream& s)
{
    return ZlibWrap(s.deflate, s.decoded);
}

std::vector<uint8_t> Hello()
{
    DeflateWriter w;
    w.Stored(true, "hello");
    return ZlibWrap(w.Finish(), "hello");
}

// A fixed block whose symbols are written raw: `body` gets the writer.
std::vector<uint8_t> FixedRaw(const std::function<void(SymbolWriter&)>& body, const std::string& decoded)
{
    DeflateWriter w;
    w.FixedHeader(true);
    SymbolWriter s{w, FixedLiteralCode(), FixedDistanceCode()};
    body(s);
    return ZlibWrap(w.Finish(), decoded);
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

DynamicHeader WithLiteralLengths(const std::vector<uint8_t>& lit)
{
    return PlainHeader(lit, FlatDistanceLengths());
}

const BadCase Bad[] = {
    {"wrong Adler-32",
     [] {
         auto z = Hello();
         z.back() ^= 1;
         return z;
     },
     5, ZlibResult::Checksum},
    {"byte after the Adler-32",
     [] {
         auto z = Hello();
         z.push_back(1);
         return z;
     },
     5, ZlibResult::TrailingBytes},
    {"header check bits wrong",
     [] {
         auto z = Hello();
         z[1] ^= 1;
         return z;
     },
     5, ZlibResult::HeaderCheck},
    {"preset dictionary",
     [] {
         auto z = Hello();
         z[1] = 0x20;
         z[1] = static_cast<uint8_t>(z[1] + (31 - (0x7820 % 31)) % 31);
         return z;
     },
     5, ZlibResult::PresetDictionary},
    {"method other than 8",
     [] {
         auto z = Hello();
         z[0] = 0x77;
         z[1] = static_cast<uint8_t>((31 - (0x7700 % 31)) % 31);
         return z;
     },
     5, ZlibResult::NotDeflate},
    {"window above 32 KiB",
     [] {
         auto z = Hello();
         z[0] = 0x88;
         z[1] = static_cast<uint8_t>((31 - (0x8800 % 31)) % 31);
         return z;
     },
     5, ZlibResult::NotDeflate},
    // With its Adler-32 after it, the checksum's bits would be read as a
    // block: the stream ends where the final block should be.
    {"no final block",
     [] {
         DeflateWriter w;
         w.Stored(false, "hello");
         auto z = ZlibWrap(w.Finish(), "hello");
         z.resize(z.size() - 4);
         return z;
     },
     5, ZlibResult::InputEnded},
    {"fewer bytes than the smallest stream",
     [] {
         auto z = Hello();
         z.resize(6);
         return z;
     },
     5, ZlibResult::NoInput},
    {"the Adler-32 cut short",
     [] {
         auto z = Hello();
         z.resize(z.size() - 2);
         return z;
     },
     5, ZlibResult::NoChecksum},
    // A fixed block, then a stored block's header with nothing after it:
    // its length is read from the zeros fed in past the input.
    {"stored block cut in its length",
     [] {
         DeflateWriter w;
         w.FixedHeader(false);
         SymbolWriter s{w, FixedLiteralCode(), FixedDistanceCode()};
         s.Literals("abc");
         s.End();
         w.Bits(1, 1);
         w.Bits(0, 2);
         auto z = ZlibWrap(w.Finish(), "abc");
         z.resize(z.size() - 4);
         return z;
     },
     3, ZlibResult::InputEnded},
    {"stored length and complement disagree",
     [] {
         DeflateWriter w;
         w.Stored(true, "hello", false);
         return ZlibWrap(w.Finish(), "hello");
     },
     5, ZlibResult::StoredComplement},
    {"stored block longer than the input",
     [] {
         DeflateWriter w;
         w.Stored(true, "hello");
         auto d = w.Finish();
         d[1] = 0xFF, d[2] = 0x00, d[3] = 0x00, d[4] = 0xFF;  // LEN 255
         return ZlibWrap(d, "hello");
     },
     5, ZlibResult::StoredPastInput},
    {"stored block longer than the output", Hello, 4, ZlibResult::OutputFull},
    {"stream shorter than the output", Hello, 6, ZlibResult::OutputShort},
    {"block type 3",
     [] {
         DeflateWriter w;
         w.FixedHeader(true, 3);
         w.Bits(0, 16);
         return ZlibWrap(w.Finish(), "");
     },
     0, ZlibResult::ReservedBlock},
    {"distance before the start",
     [] {
         return FixedRaw(
             [](SymbolWriter& s) {
                 s.Match(3, 1);
                 s.End();
             },
             "xxx");
     },
     3, ZlibResult::DistanceTooFar},
    {"distance one past the output",
     [] {
         return FixedRaw(
             [](SymbolWriter& s) {
                 s.Literals("ab");
                 s.Match(3, 3);
                 s.End();
             },
             "abxyz");
     },
     5, ZlibResult::DistanceTooFar},
    {"match past the stated size",
     [] {
         return FixedRaw(
             [](SymbolWriter& s) {
                 s.Literal('a');
                 s.Match(10, 1);
                 s.End();
             },
             std::string(11, 'a'));
     },
     10, ZlibResult::OutputFull},
    {"literal past the stated size",
     [] {
         return FixedRaw(
             [](SymbolWriter& s) {
                 s.Literals("abc");
                 s.End();
             },
             "abc");
     },
     2, ZlibResult::OutputFull},
    {"fixed literal/length code 286",
     [] {
         return FixedRaw(
             [](SymbolWriter& s) {
                 s.Symbol(286);
                 s.End();
             },
             "");
     },
     0, ZlibResult::LiteralSymbol},
    {"fixed literal/length code 287",
     [] {
         return FixedRaw(
             [](SymbolWriter& s) {
                 s.Symbol(287);
                 s.End();
             },
             "");
     },
     0, ZlibResult::LiteralSymbol},
    {"fixed distance code 30",
     [] {
         return FixedRaw(
             [](SymbolWriter& s) {
                 s.Literal('a');
                 s.Symbol(257);
                 s.w.Code(30, 5);
                 s.End();
             },
             "aaaa");
     },
     4, ZlibResult::DistanceSymbol},
    {"fixed distance code 31",
     [] {
         return FixedRaw(
             [](SymbolWriter& s) {
                 s.Literal('a');
                 s.Symbol(257);
                 s.w.Code(31, 5);
                 s.End();
             },
             "aaaa");
     },
     4, ZlibResult::DistanceSymbol},
    {"a literal/length code claims a pattern twice",
     [] {
         auto lit = FlatLiteralLengths();
         lit[230] = 8;
         return DynamicWith(WithLiteralLengths(lit), lit);
     },
     0, ZlibResult::LiteralLengths},
    {"a literal/length code leaves patterns over",
     [] {
         auto lit = FlatLiteralLengths();
         lit[100] = 9;
         return DynamicWith(WithLiteralLengths(lit), lit);
     },
     0, ZlibResult::LiteralLengths},
    {"a distance code leaves patterns over",
     [] {
         auto d = FlatDistanceLengths();
         d[0] = 5;
         return DynamicWith(PlainHeader(FlatLiteralLengths(), d));
     },
     0, ZlibResult::DistanceLengths},
    {"a distance code of two codes of two bits",
     [] {
         return DynamicWith(PlainHeader(FlatLiteralLengths(), {2, 2}));
     },
     0, ZlibResult::DistanceLengths},
    {"no end-of-block code",
     [] {
         auto lit = FlatLiteralLengths();
         lit[256] = 0;
         lit[226] = 8;
         return DynamicWith(WithLiteralLengths(lit), lit);
     },
     0, ZlibResult::NoEndCode},
    {"the code-length code leaves patterns over",
     [] {
         DynamicHeader h = WithLiteralLengths(FlatLiteralLengths());
         h.codeLens[15] = 5;
         return DynamicWith(h);
     },
     0, ZlibResult::CodeLengthCode},
    {"the code-length code is one code of one bit",
     [] {
         DynamicHeader h = PlainHeader(std::vector<uint8_t>(257, 0), {0});
         h.codeLens = std::vector<uint8_t>(19, 0);
         h.codeLens[0] = 1;
         h.sequence.clear();
         for (int i = 0; i < 258; i++)
             h.sequence.push_back({0, 0});
         return DynamicWith(h, std::vector<uint8_t>(257, 0));
     },
     0, ZlibResult::CodeLengthCode},
    {"repeat of the previous length with none before",
     [] {
         DynamicHeader h = WithLiteralLengths(FlatLiteralLengths());
         h.codeLens[16] = 4;  // a code for the repeat, the code kept complete
         h.codeLens[15] = 5;
         h.codeLens[14] = 5;
         h.sequence.insert(h.sequence.begin(), {16, 0});
         h.sequence.resize(h.sequence.size() - 3);
         return DynamicWith(h);
     },
     0, ZlibResult::RepeatFirst},
    {"repeat of zeros past the last length",
     [] {
         DynamicHeader h = WithLiteralLengths(FlatLiteralLengths());
         h.codeLens[18] = 4;
         h.codeLens[15] = 5;
         h.codeLens[14] = 5;
         h.sequence.resize(h.sequence.size() - 10);
         h.sequence.push_back({18, 0});
         return DynamicWith(h);
     },
     0, ZlibResult::RepeatPastEnd},
    {"an incomplete code of the end code alone, at length 2",
     [] {
         std::vector<uint8_t> lit(257, 0);
         lit[256] = 2;
         return DynamicWith(PlainHeader(lit, {0}), lit);
     },
     0, ZlibResult::LiteralLengths},
    {"287 literal/length codes",
     [] {
         auto lit = FlatLiteralLengths();
         lit.push_back(0);
         return DynamicWith(WithLiteralLengths(lit), lit);
     },
     0, ZlibResult::TooManyCodes},
    {"31 distance codes",
     [] {
         auto d = FlatDistanceLengths();
         d.push_back(0);
         return DynamicWith(PlainHeader(FlatLiteralLengths(), d));
     },
     0, ZlibResult::TooManyCodes},
    {"the unused pattern of a one-bit distance code",
     [] {
         DeflateWriter w;
         WriteDynamicHeader(w, true, PlainHeader(FlatLiteralLengths(), {1}));
         SymbolWriter s{w, CanonicalCode(FlatLiteralLengths()), CanonicalCode({1})};
         s.Literal('a');
         s.Symbol(257);
         w.Code(1, 1);
         s.End();
         return ZlibWrap(w.Finish(), "aaaa");
     },
     4, ZlibResult::DistanceSymbol},
    {"a match with no distance codes",
     [] {
         DeflateWriter w;
         WriteDynamicHeader(w, true, PlainHeader(FlatLiteralLengths(), {0}));
         SymbolWriter s{w, CanonicalCode(FlatLiteralLengths()), CanonicalCode({0})};
         s.Literal('a');
         s.Symbol(257);
         s.End();
         return ZlibWrap(w.Finish(), "aaaa");
     },
     4, ZlibResult::DistanceSymbol},
    {"an unused pattern of an incomplete literal code",
     [] {
         std::vector<uint8_t> lit(257, 0);
         lit[256] = 1;
         DeflateWriter w;
         WriteDynamicHeader(w, true, PlainHeader(lit, {0}));
         w.Code(1, 1);
         return ZlibWrap(w.Finish(), "");
     },
     0, ZlibResult::LiteralSymbol},
};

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
    for (const BadCase& c : Bad) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> z = c.make();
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
    EXPECT_TRUE(Decode(DynamicWith(WithLiteralLengths(FlatLiteralLengths())), 0));
    EXPECT_TRUE(Decode(DynamicWith(PlainHeader(FlatLiteralLengths(), {1})), 0));
    auto lit = FlatLiteralLengths();
    lit[255] = 8;
    lit[256] = 10;
    lit[257] = 10;
    EXPECT_TRUE(Decode(DynamicWith(WithLiteralLengths(lit), lit), 0)) << "a complete code of 10-bit codes";
    EXPECT_TRUE(Decode(FixedRaw(
                           [](SymbolWriter& s) {
                               s.Literals("ab");
                               s.Match(3, 2);
                               s.End();
                           },
                           "ababa"),
                       5));
    EXPECT_TRUE(Decode(FixedRaw(
                           [](SymbolWriter& s) {
                               s.Literal('a');
                               s.Symbol(257);
                               s.w.Code(0, 5);
                               s.End();
                           },
                           "aaaa"),
                       4));
    std::vector<uint8_t> endOnly(257, 0);
    endOnly[256] = 1;
    DeflateWriter w;
    WriteDynamicHeader(w, true, PlainHeader(endOnly, {0}));
    w.Code(0, 1);
    EXPECT_TRUE(Decode(ZlibWrap(w.Finish(), ""), 0));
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
        if (c.padded)
            EXPECT_EQ(out, "hello");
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
