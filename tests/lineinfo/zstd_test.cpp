// The Zstandard decoder: real debug sections compressed by the zstd command
// at several settings, small frames made by hand for the rarer paths, and
// damaged frames, which must all be refused.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "lineinfo/zstd.h"
#include "testsupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Decodes into a buffer of exactly outSize bytes, so that a write past it
// is a write past the allocation.
bool Decodes(const Bytes& in, size_t outSize, Bytes* out = nullptr)
{
    Bytes buffer(outSize + (outSize == 0));
    bool ok = ZstdDecode(in.data(), in.size(), buffer.data(), outSize);
    buffer.resize(outSize);
    if (out)
        *out = buffer;
    return ok;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Of(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// A frame header: magic number, descriptor and the fields after it.
Bytes Header(uint8_t descriptor, Bytes fields)
{
    return Cat({{0x28, 0xb5, 0x2f, 0xfd, descriptor}, fields});
}

// Single segment, content size in one byte: the content size is also the
// window, which bounds every block.
Bytes Single(uint8_t size)
{
    return Header(0x20, {size});
}

// A 1 KiB window and the content size in four bytes, for frames whose
// compressed blocks are larger than their content.
Bytes Sized(uint8_t size)
{
    return Header(0x80, {0x00, size, 0, 0, 0});
}

Bytes BlockHead(unsigned type, size_t size, bool last)
{
    uint32_t h = (last ? 1u : 0u) | type << 1 | static_cast<uint32_t>(size) << 3;
    return {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16)};
}

Bytes RawBlock(const std::string& s, bool last = true)
{
    return Cat({BlockHead(0, s.size(), last), Of(s)});
}

Bytes CompressedBlock(const Bytes& content, bool last = true)
{
    return Cat({BlockHead(2, content.size(), last), content});
}

// Raw literals of fewer than 32 bytes: a one-byte header.
Bytes RawLiterals(const std::string& s)
{
    return Cat({{static_cast<uint8_t>(s.size() << 3)}, Of(s)});
}

// A backward bit stream whose reader meets fields (value, bits) in the
// order given: they are written last to first, then the start marker.
Bytes BackStream(const std::vector<std::pair<uint32_t, unsigned>>& fields)
{
    std::vector<bool> bits;
    for (size_t i = fields.size(); i-- > 0;)
        for (unsigned k = 0; k < fields[i].second; k++)
            bits.push_back((fields[i].first >> k) & 1);
    bits.push_back(true);
    Bytes out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); i++)
        if (bits[i])
            out[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    return out;
}

// A sequences section whose three codes are each one repeated symbol (so
// the stream holds only the additional bits: offset, match, then literal
// length of each sequence).
Bytes RleSequences(uint8_t count, uint8_t ll, uint8_t of, uint8_t ml,
                   const std::vector<std::pair<uint32_t, unsigned>>& extra)
{
    return Cat({{count, 0x54, ll, of, ml}, BackStream(extra)});
}

// Huffman-coded literals, bytes 0 and 1 only, each a one-bit code: the tree
// gives symbol 0 weight 1 and leaves symbol 1 its implied weight 1.
const Bytes TwoSymbolTree = {0x80, 0x10};

std::vector<std::pair<uint32_t, unsigned>> Codes(const Bytes& symbols)
{
    std::vector<std::pair<uint32_t, unsigned>> fields;
    for (uint8_t s : symbols)
        fields.push_back({s, 1});
    return fields;
}

// A literals header for Huffman-coded literals: type 2 (with a tree) or 3
// (the previous tree), one stream or four, 10-bit sizes.
Bytes HuffmanHead(unsigned type, bool four, size_t size, size_t packed)
{
    uint32_t h =
        type | (four ? 1u : 0u) << 2 | static_cast<uint32_t>(size) << 4 | static_cast<uint32_t>(packed) << 14;
    return {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16)};
}

Bytes OneStreamLiterals(unsigned type, const Bytes& tree, const Bytes& symbols)
{
    Bytes stream = BackStream(Codes(symbols));
    return Cat({HuffmanHead(type, false, symbols.size(), tree.size() + stream.size()), tree, stream});
}

// Four streams of two symbols each, after their size table.
Bytes FourStreamLiterals(unsigned type, const Bytes& tree, const Bytes& symbols)
{
    Bytes s[4], table;
    for (int i = 0; i < 4; i++)
        s[i] = BackStream(Codes(Bytes(symbols.begin() + 2 * i, symbols.begin() + 2 * i + 2)));
    for (int i = 0; i < 3; i++)
        table.insert(table.end(), {static_cast<uint8_t>(s[i].size()), 0});
    Bytes body = Cat({tree, table, s[0], s[1], s[2], s[3]});
    return Cat({HuffmanHead(type, true, symbols.size(), body.size()), body});
}

// Literals "abc", then one sequence: literal length 3 (code 3), offset value
// 3 + offset (code 2 with two bits, so offsets 1 to 4), match length 6 (code 3).
Bytes AbcThenMatch(uint32_t offset)
{
    return CompressedBlock(Cat({RawLiterals("abc"), RleSequences(1, 3, 2, 3, {{offset + 3 - 4, 2}})}));
}

// Blocks of one sequence each whose offsets are all repeats; rep holds 1, 4, 8
// at the frame's start. Each line: literals, codes LL/OF/ML, additional bits.
const Bytes RepeatFrame = Cat({
    Sized(35),
    // "abcdef" then offset value 9 (a new offset, 6), length 6.
    CompressedBlock(Cat({RawLiterals("abcdef"), RleSequences(1, 6, 3, 3, {{1, 3}})}), false),
    // "XY", value 2 with literals: the second offset (1); length 3.
    CompressedBlock(Cat({RawLiterals("XY"), RleSequences(1, 2, 1, 0, {{0, 1}})}), false),
    // No literals, value 1: the second offset (6); length 6.
    CompressedBlock(Cat({RawLiterals(""), RleSequences(1, 0, 0, 3, {})}), false),
    // "Z", value 3 with literals: the third offset (4); length 4.
    CompressedBlock(Cat({RawLiterals("Z"), RleSequences(1, 1, 1, 1, {{1, 1}})}), false),
    // No literals, value 3: the latest offset less one (3); length 3.
    CompressedBlock(Cat({RawLiterals(""), RleSequences(1, 0, 1, 0, {{1, 1}})}), false),
    // "Q", value 1 with literals: the latest offset again (3); length 3.
    CompressedBlock(Cat({RawLiterals("Q"), RleSequences(1, 1, 0, 0, {})}), true),
});

struct FrameCase {
    const char* name;
    Bytes frame;
    std::string expected;
};

const FrameCase GoodFrames[] = {
    {"raw block", Cat({Single(5), RawBlock("hello")}), "hello"},
    {"repeated-byte block", Cat({Single(7), BlockHead(1, 7, true), Of("x")}), "xxxxxxx"},
    {"raw then repeated-byte block", Cat({Single(5), RawBlock("ab", false), BlockHead(1, 3, true), Of("c")}),
     "abccc"},
    {"empty frame", Cat({Single(0), RawBlock("")}), ""},
    {"window descriptor, no content size", Cat({Header(0x00, {0x00}), RawBlock("hello")}), "hello"},
    {"content size in two bytes", Cat({Header(0x60, {0x00, 0x00}), BlockHead(1, 256, true), Of("q")}),
     std::string(256, 'q')},
    {"dictionary field of zero", Cat({Header(0x21, {0x00, 5}), RawBlock("hello")}), "hello"},
    {"raw literals, no sequences", Cat({Sized(5), CompressedBlock(Cat({RawLiterals("hello"), {0x00}}))}),
     "hello"},
    {"repeated-byte literals, no sequences", Cat({Sized(7), CompressedBlock({(7 << 3) | 1, 'z', 0x00})}),
     "zzzzzzz"},
    {"overlapping match", Cat({Sized(9), AbcThenMatch(3)}), "abcabcabc"},
    {"match of the latest byte", Cat({Sized(9), AbcThenMatch(1)}), "abccccccc"},
    {"repeat offsets across blocks", RepeatFrame, "abcdefabcdefXYYYYfXYYYYZYYYZYYZQYZQ"},
    {"one-stream Huffman literals",
     Cat({Sized(8),
          CompressedBlock(Cat({OneStreamLiterals(2, TwoSymbolTree, {0, 1, 1, 0, 1, 0, 0, 1}), {0}}))}),
     std::string("\0\1\1\0\1\0\0\1", 8)},
    {"four-stream literals reusing the tree",
     Cat({Sized(16),
          CompressedBlock(Cat({OneStreamLiterals(2, TwoSymbolTree, {1, 1, 0, 0, 1, 0, 1, 0}), {0}}), false),
          CompressedBlock(Cat({FourStreamLiterals(3, {}, {0, 1, 1, 1, 0, 0, 1, 0}), {0}}))}),
     std::string("\1\1\0\0\1\0\1\0\0\1\1\1\0\0\1\0", 16)},
    {"skippable frames around a frame",
     Cat({{0x50, 0x2a, 0x4d, 0x18, 2, 0, 0, 0, 'x', 'y'},
          Single(2),
          RawBlock("ok"),
          {0x5f, 0x2a, 0x4d, 0x18, 0, 0, 0, 0}}),
     "ok"},
    {"two frames", Cat({Single(3), RawBlock("one"), Single(3), RawBlock("two")}), "onetwo"},
};

std::string Hex(const Bytes& b)
{
    static const char Digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += Digits[c >> 4];
        s += Digits[c & 15];
        s += ' ';
    }
    return s;
}

void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << c.name << ": " << Hex(c.frame);
}

class ZstdGoodFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ZstdGoodFrame, DecodesExactlyAndOnlyToItsSize)
{
    const FrameCase& c = GetParam();
    Bytes out;
    ASSERT_TRUE(Decodes(c.frame, c.expected.size(), &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), c.expected);
    EXPECT_FALSE(Decodes(c.frame, c.expected.size() + 1));
    if (!c.expected.empty())
        EXPECT_FALSE(Decodes(c.frame, c.expected.size() - 1));
}

std::string CaseName(const char* name)
{
    std::string s;
    for (const char* p = name; *p; p++)
        s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(HandMade, ZstdGoodFrame, ::testing::ValuesIn(GoodFrames),
                         [](const auto& info) { return CaseName(info.param.name); });

struct BadCase {
    const char* name;
    Bytes frame;
    size_t outSize;
};

const BadCase BadFrames[] = {
    {"no input", {}, 0},
    {"magic number only", {0x28, 0xb5, 0x2f, 0xfd}, 0},
    {"wrong magic number", Cat({{0x28, 0xb5, 0x2f, 0xfe, 0x20, 2}, RawBlock("ok")}), 2},
    {"reserved descriptor bit", Cat({Header(0x28, {2}), RawBlock("ok")}), 2},
    {"dictionary needed", Cat({Header(0x21, {5, 2}), RawBlock("ok")}), 2},
    {"window above 2^31", Cat({Header(0x00, {(22 << 3)}), RawBlock("ok")}), 2},
    {"no blocks", Single(0), 0},
    {"not-last block ends the input", Cat({Single(2), RawBlock("ok", false)}), 2},
    {"reserved block type", Cat({Single(0), BlockHead(3, 0, true)}), 0},
    {"raw block past the input", Cat({Single(5), BlockHead(0, 5, true), Of("abc")}), 5},
    {"block above the window", Cat({Header(0x00, {0x00}), BlockHead(1, 1025, true), Of("x")}), 1025},
    {"block above the content size", Cat({Single(2), RawBlock("abc")}), 3},
    {"content shorter than its size", Cat({Single(3), RawBlock("ok")}), 3},
    {"bytes after the frame", Cat({Single(2), RawBlock("ok"), {0x00}}), 2},
    {"skippable frame past the input", {0x50, 0x2a, 0x4d, 0x18, 9, 0, 0, 0, 'x'}, 0},
    {"checksum missing", Cat({Header(0x24, {2}), RawBlock("ok")}), 2},
    {"wrong checksum", Cat({Header(0x24, {2}), RawBlock("ok"), {1, 2, 3, 4}}), 2},
    {"offset before the frame's start", Cat({Sized(9), AbcThenMatch(4)}), 9},
    {"offset into the frame before", Cat({Sized(1), RawBlock("a"), Sized(9), AbcThenMatch(4)}), 10},
    {"sequence past the literals",
     Cat({Sized(9), CompressedBlock(Cat({RawLiterals("ab"), RleSequences(1, 3, 2, 3, {{2, 2}})}))}), 9},
    {"offset 0: the latest offset less one, when it is 1",
     Cat({Sized(3), CompressedBlock(Cat({RawLiterals(""), RleSequences(1, 0, 1, 0, {{1, 1}})}))}), 3},
    {"sequence stream left unread",
     Cat({Sized(9), CompressedBlock(Cat({RawLiterals("abc"), RleSequences(1, 3, 2, 3, {{2, 2}, {0, 3}})}))}),
     9},
    {"sequence stream without its marker",
     Cat({Sized(9), CompressedBlock(Cat({RawLiterals("abc"), Bytes{1, 0x54, 3, 2, 3, 0x00}}))}), 9},
    {"reserved bits of the code modes",
     Cat({Sized(9), CompressedBlock(Cat({RawLiterals("abc"), Bytes{1, 0x55, 3, 2, 3, 0x06}}))}), 9},
    {"bytes after no sequences", Cat({Sized(5), CompressedBlock(Cat({RawLiterals("hello"), {0x00, 0x00}}))}),
     5},
    {"repeated table before any",
     Cat({Sized(9), CompressedBlock(Cat({RawLiterals("abc"), Bytes{1, 0xd4, 2, 3, 0x06}}))}), 9},
    {"table accuracy above 9",
     Cat({Sized(9), CompressedBlock(Cat({RawLiterals("abc"), Bytes{1, 0x94, 0x0f, 2, 3, 0x06}}))}), 9},
    {"table description past the block",
     Cat({Sized(9), CompressedBlock(Cat({RawLiterals("abc"), Bytes{1, 0x94, 0x30}}))}), 9},
    {"repeated-code symbol out of range",
     Cat({Sized(9), CompressedBlock(Cat({RawLiterals("abc"), Bytes{1, 0x54, 36, 2, 3, 0x06}}))}), 9},
    {"treeless literals before any tree",
     Cat({Sized(8), CompressedBlock(Cat({OneStreamLiterals(3, {}, {0, 1, 1, 0, 1, 0, 0, 1}), {0}}))}), 8},
    {"Huffman weights that do not complete",
     Cat({Sized(8),
          CompressedBlock(Cat({OneStreamLiterals(2, {0x82, 0x22, 0x10}, {0, 1, 1, 0, 1, 0, 0, 1}), {0}}))}),
     8},
    {"Huffman stream left unread",
     Cat({Sized(8), CompressedBlock(Cat({HuffmanHead(2, false, 8, 4),
                                         TwoSymbolTree,
                                         BackStream(Codes({0, 1, 1, 0, 1, 0, 0, 1, 1})),
                                         {0}}))}),
     8},
    {"literals above the block limit", Cat({Single(8), CompressedBlock({(9 << 3) | 1, 'z', 0x00})}), 8},
};

void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name << ": " << Hex(c.frame) << "into " << c.outSize << " bytes";
}

class ZstdBadFrame : public ::testing::TestWithParam<BadCase> {};

TEST_P(ZstdBadFrame, IsRefused)
{
    EXPECT_FALSE(Decodes(GetParam().frame, GetParam().outSize));
}

INSTANTIATE_TEST_SUITE_P(HandMade, ZstdBadFrame, ::testing::ValuesIn(BadFrames),
                         [](const auto& info) { return CaseName(info.param.name); });

// Real inputs: debug sections (the program's own, and a larger set made from
// a test source), compressed by the zstd command in a temporary directory
// at each setting of the table.
struct Setting {
    const char* name;
    const char* options;
};

const Setting Settings[] = {
    {"level1", "-1"},
    {"level3", "-3"},
    {"level19", "-19"},
    {"ultra22", "--ultra -22"},
    {"long", "--long=27 -3"},
    {"fast", "--fast=5"},
    {"level3_nocheck", "-3 --no-check"},
    {"level19_nocheck", "-19 --no-check"},
    // Blocks of at most 1 KiB: later blocks reuse the tables before them.
    {"window1k", "-3 --zstd=wlog=10"},
    {"window1k_level19", "-19 --zstd=wlog=10"},
    // Through a pipe the content size is not known, so not given.
    {"piped", "-3 -c <"},
};

// "mixed" adds runs of zeros and of random bytes to the program's sections,
// for blocks of one repeated byte and blocks that do not compress.
const char* const Inputs[] = {"program", "sections", "mixed"};

std::string TempDir()
{
    std::string dir = (std::filesystem::temp_directory_path() / "tovrax-zstd-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        return "";
    return dir;
}

void WriteFile(const std::string& path, const Bytes& b)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

class ZstdReal : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Dir = TempDir();
        ASSERT_FALSE(Dir.empty());
        RunCapture("cp " LINEINFO_ZSTD_PROGRAM " " + Dir + "/program && cp " LINEINFO_ZSTD_SECTIONS " " + Dir +
                   "/sections");
        std::string script = "cd " + Dir +
                             " && { cat program; head -c 300000 /dev/zero; head -c 150000 /dev/urandom;" +
                             " cat sections; printf 'abababababababab%.0s' $(seq 1 2000); } > mixed";
        for (const char* input : Inputs)
            for (const Setting& s : Settings)
                script +=
                    std::string(" && zstd -q -c ") + s.options + " " + input + " > " + input + "." + s.name;
        RunCapture(script + " && : > empty && zstd -q -f empty -o empty.zst && echo done");
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(Dir); }

    static Bytes File(const std::string& name) { return ReadWholeFile(Dir + "/" + name); }
    static std::string Dir;
};

std::string ZstdReal::Dir;

TEST_F(ZstdReal, EverySettingDecodesExactlyAndOnlyToItsSize)
{
    for (const char* input : Inputs) {
        Bytes plain = File(input);
        ASSERT_GT(plain.size(), 1000u) << input;
        for (const Setting& s : Settings) {
            Bytes frame = File(std::string(input) + "." + s.name), out;
            ASSERT_FALSE(frame.empty()) << input << " " << s.name;
            EXPECT_TRUE(Decodes(frame, plain.size(), &out)) << input << " " << s.name;
            EXPECT_TRUE(out == plain) << input << " " << s.name;
            EXPECT_FALSE(Decodes(frame, plain.size() - 1)) << input << " " << s.name;
            EXPECT_FALSE(Decodes(frame, plain.size() + 1)) << input << " " << s.name;
        }
    }
}

// Frames one after another decode one after another into the same buffer,
// an empty frame and skippable frames among them.
TEST_F(ZstdReal, FramesInARow)
{
    Bytes a = File("program"), b = File("sections");
    Bytes skip = {0x5a, 0x2a, 0x4d, 0x18, 3, 0, 0, 0, 1, 2, 3};
    Bytes frames = Cat({File("program.level19"), File("empty.zst"), skip, File("sections.level1"),
                        File("program.piped"), File("sections.window1k")});
    Bytes expected = Cat({a, b, a, b}), out;
    EXPECT_TRUE(Decodes(frames, expected.size(), &out));
    EXPECT_TRUE(out == expected);
    EXPECT_FALSE(Decodes(frames, expected.size() - 1));
    Bytes empty = File("empty.zst");
    EXPECT_TRUE(Decodes(empty, 0));
    EXPECT_FALSE(Decodes(empty, 1));
}

// What the real frames hold, read from their block and section headers, so
// that the settings above are known to reach every path of the decoder.
struct Seen {
    int blockType[3] = {};
    int literalType[4] = {};
    int fourStreams = 0, oneStream = 0, fseWeights = 0, directWeights = 0;  // tree kinds of type 2
    int codeMode[4] = {};
    int checksum = 0, noContentSize = 0, sequences = 0;
};

void Survey(const Bytes& f, Seen& seen)
{
    size_t at = 4;
    uint8_t d = f[at++];
    seen.checksum += (d >> 2) & 1;
    seen.noContentSize += (d >> 6) == 0 && !(d & 0x20);
    static const int SizeBytes[4] = {0, 2, 4, 8};
    at += !(d & 0x20) + SizeBytes[d >> 6] + ((d >> 6) == 0 && (d & 0x20)) + (d & 3 ? 1 << ((d & 3) - 1) : 0);
    for (bool last = false; !last && at + 3 <= f.size();) {
        uint32_t h = f[at] | f[at + 1] << 8 | f[at + 2] << 16;
        last = h & 1;
        unsigned type = (h >> 1) & 3;
        size_t size = h >> 3, body = at + 3;
        at = body + (type == 1 ? 1 : size);
        if (type > 2)
            return;
        seen.blockType[type]++;
        if (type != 2)
            continue;
        uint8_t l = f[body];
        unsigned lt = l & 3, format = (l >> 2) & 3;
        seen.literalType[lt]++;
        size_t litSize;
        if (lt < 2) {
            size_t head = format & 1 ? format == 1 ? 2 : 3 : 1;
            size_t n = format & 1 ? (l >> 4) | f[body + 1] << 4 | (head == 3 ? f[body + 2] << 12 : 0) : l >> 3;
            litSize = head + (lt == 0 ? n : 1);
        } else {
            static const int Head[4] = {3, 3, 4, 5}, Bits[4] = {10, 10, 14, 18};
            uint64_t v = 0;
            for (int i = 0; i < Head[format]; i++)
                v |= uint64_t{f[body + i]} << (8 * i);
            litSize = Head[format] + ((v >> (4 + Bits[format])) & ((1u << Bits[format]) - 1));
            (format ? seen.fourStreams : seen.oneStream)++;
            if (lt == 2)
                (f[body + Head[format]] < 128 ? seen.fseWeights : seen.directWeights)++;
        }
        size_t s = body + litSize;
        if (f[s] == 0)
            continue;
        seen.sequences++;
        size_t modes = s + (f[s] < 128 ? 1 : f[s] < 255 ? 2 : 3);
        for (int shift = 2; shift <= 6; shift += 2)
            seen.codeMode[(f[modes] >> shift) & 3]++;
    }
}

TEST_F(ZstdReal, SettingsReachEveryPath)
{
    Seen seen;
    for (const char* input : Inputs)
        for (const Setting& s : Settings)
            Survey(File(std::string(input) + "." + s.name), seen);
    for (int k = 0; k < 3; k++)
        EXPECT_GT(seen.blockType[k], 0) << "block type " << k;
    // Repeated-byte literals, repeated-symbol code tables and directly given
    // Huffman weights the command does not make of these inputs: the
    // hand-made frames above have them.
    for (int k : {0, 2, 3})
        EXPECT_GT(seen.literalType[k], 0) << "literals type " << k;
    for (int k : {0, 2, 3})
        EXPECT_GT(seen.codeMode[k], 0) << "code mode " << k;
    EXPECT_GT(seen.fourStreams, 0);
    EXPECT_GT(seen.oneStream, 0);
    EXPECT_GT(seen.fseWeights, 0);
    EXPECT_GT(seen.checksum, 0);
    EXPECT_GT(seen.noContentSize, 0);
}

// Any one bit changed in a real frame is refused, or decodes to the same
// bytes (the frame header's unused bit, padding after a table description).
TEST_F(ZstdReal, EveryChangedBitIsCaught)
{
    Bytes plain = File("program"), frame = File("program.level19"), out;
    ASSERT_GT(frame.size(), 100u);
    size_t accepted = 0;
    for (size_t i = 0; i < frame.size(); i++) {
        for (int bit = 0; bit < 8; bit++) {
            Bytes changed = frame;
            changed[i] ^= static_cast<uint8_t>(1 << bit);
            if (Decodes(changed, plain.size(), &out)) {
                accepted++;
                EXPECT_TRUE(out == plain) << "byte " << i << " bit " << bit;
            }
        }
    }
    EXPECT_LT(accepted, frame.size() * 8 / 100);
}

// Cut short anywhere, a frame is refused.
TEST_F(ZstdReal, EveryTruncationIsRefused)
{
    for (const char* name : {"program.level19", "program.level3_nocheck", "sections.window1k"}) {
        Bytes frame = File(name);
        ASSERT_GT(frame.size(), 100u) << name;
        size_t size = File(std::string(name).substr(0, std::string(name).find('.'))).size();
        size_t step = frame.size() / 200 + 1;
        for (size_t n = 0; n < frame.size(); n += n < 16 ? 1 : step) {
            Bytes cut(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_FALSE(Decodes(cut, size)) << name << " cut to " << n;
        }
        Bytes cut(frame.begin(), frame.end() - 1);
        EXPECT_FALSE(Decodes(cut, size)) << name << " without its last byte";
    }
}

// The content checksum over every tail length of the hash (32-byte stripes,
// then 8-, 4- and 1-byte steps): frames of 0 to 70 bytes, each with its
// checksum, decode; with the checksum changed, they are refused.
TEST_F(ZstdReal, ChecksumOfEveryLength)
{
    std::string script = "cd " + Dir;
    for (int n = 0; n <= 70; n++)
        script +=
            " && head -c " + std::to_string(n) + " sections | zstd -q -c --check > short" + std::to_string(n);
    RunCapture(script);
    Bytes plain = File("sections");
    for (size_t n = 0; n <= 70; n++) {
        Bytes frame = File("short" + std::to_string(n)), out;
        ASSERT_GT(frame.size(), 4u);
        EXPECT_TRUE(Decodes(frame, n, &out)) << n;
        EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.begin())) << n;
        frame[frame.size() - 1 - n % 4] ^= 0x10;
        EXPECT_FALSE(Decodes(frame, n)) << n;
    }
}

}  // namespace
