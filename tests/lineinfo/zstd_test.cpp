// The Zstandard decoder on small frames made by hand, one for each block,
// literals and offset path, and on damaged frames, which must all be refused.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lineinfo/decode/zstd.h"
#include "lineinfo/workcounts.h"
#include "zstdframes.h"

namespace {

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

// Bits least significant first into bytes, as a table description is read.
Bytes ForwardBytes(const std::vector<int>& bits)
{
    Bytes out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); i++)
        if (bits[i])
            out[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    return out;
}

// A description of accuracy 5 whose first symbol has count 0, then zero
// counts repeated in threes (`repeats` times), or (repeats < 0) -repeats
// symbols of count 0 each on its own: counts for symbols past any alphabet.
Bytes ZeroCounts(int repeats)
{
    std::vector<int> bits = {0, 0, 0, 0};
    auto zero = [&bits] { bits.insert(bits.end(), {1, 0, 0, 0, 0}); };  // 1 in five bits: count 0
    if (repeats >= 0) {
        zero();
        for (int i = 0; i < repeats; i++)
            bits.insert(bits.end(), {1, 1});
        bits.insert(bits.end(), {0, 0});
    } else {
        for (int i = 0; i < -repeats; i++) {
            zero();
            bits.insert(bits.end(), {0, 0});  // no repeat
        }
    }
    return ForwardBytes(bits);
}

// Literals with their sizes patched: the header of four streams of 8
// symbols, stating `size` literals, and the three stream sizes of its
// table (the streams' own when 0).
Bytes PatchedFourStreams(size_t size, uint16_t third)
{
    Bytes lits = FourStreamLiterals(2, TwoSymbolTree, {0, 1, 1, 1, 0, 0, 1, 0});
    Bytes head = HuffmanHead(2, true, size, lits.size() - 3);
    std::copy(head.begin(), head.end(), lits.begin());
    if (third != 0) {
        lits[3 + TwoSymbolTree.size() + 4] = static_cast<uint8_t>(third);
        lits[3 + TwoSymbolTree.size() + 5] = static_cast<uint8_t>(third >> 8);
    }
    return lits;
}

// Huffman-coded literals whose tree is `tree`, refused by it.
Bytes TreeLiterals(const Bytes& tree)
{
    return Cat(
        {Sized(8), CompressedBlock(Cat({HuffmanHead(2, false, 8, tree.size() + 1), tree, {0x01}, {0}}))});
}

struct BadCase {
    const char* name;
    Bytes frame;
    size_t outSize;
    ZstdResult why;  // the check that refuses it, before any other could
};

const BadCase BadFrames[] = {
    {"no input", {}, 0, ZstdResult::NoInput},
    {"magic number only", {0x28, 0xb5, 0x2f, 0xfd}, 0, ZstdResult::InputEnded},
    {"wrong magic number", Cat({{0x28, 0xb5, 0x2f, 0xfe, 0x20, 2}, RawBlock("ok")}), 2, ZstdResult::BadMagic},
    {"reserved descriptor bit", Cat({Header(0x28, {2}), RawBlock("ok")}), 2, ZstdResult::ReservedBit},
    {"dictionary needed", Cat({Header(0x21, {5, 2}), RawBlock("ok")}), 2, ZstdResult::NeedsDictionary},
    {"window above 2^31", Cat({Header(0x00, {(22 << 3)}), RawBlock("ok")}), 2, ZstdResult::WindowTooLarge},
    {"no blocks", Single(0), 0, ZstdResult::InputEnded},
    {"not-last block ends the input", Cat({Single(2), RawBlock("ok", false)}), 2, ZstdResult::InputEnded},
    {"reserved block type", Cat({Single(0), BlockHead(3, 0, true)}), 0, ZstdResult::ReservedBlock},
    {"raw block past the input", Cat({Single(5), BlockHead(0, 5, true), Of("abc")}), 5, ZstdResult::InputEnded},
    {"block above the window", Cat({Header(0x00, {0x00}), BlockHead(1, 1025, true), Of("x")}), 1025,
     ZstdResult::PlainBlockTooLarge},
    {"block above the content size", Cat({Single(2), RawBlock("abc")}), 3, ZstdResult::PlainBlockTooLarge},
    {"content shorter than its size", Cat({Single(3), RawBlock("ok")}), 3, ZstdResult::ContentSizeMismatch},
    {"bytes after the frame", Cat({Single(2), RawBlock("ok"), {0x00}}), 2, ZstdResult::InputEnded},
    {"skippable frame past the input", {0x50, 0x2a, 0x4d, 0x18, 9, 0, 0, 0, 'x'}, 0, ZstdResult::InputEnded},
    {"checksum missing", Cat({Header(0x24, {2}), RawBlock("ok")}), 2, ZstdResult::InputEnded},
    {"wrong checksum", Cat({Header(0x24, {2}), RawBlock("ok"), {1, 2, 3, 4}}), 2, ZstdResult::Checksum},
    {"offset before the frame's start", Cat({Sized(9), AbcThenMatch(4)}), 9, ZstdResult::OffsetTooFar},
    {"offset into the frame before", Cat({Sized(1), RawBlock("a"), Sized(9), AbcThenMatch(4)}), 10,
     ZstdResult::OffsetTooFar},
    {"sequence past the literals",
     Cat({Sized(9), CompressedBlock(Cat({RawLiterals("ab"), RleSequences(1, 3, 2, 3, {{2, 2}})}))}), 9,
     ZstdResult::LiteralsOverrun},
    {"offset 0: the latest offset less one, when it is 1",
     Cat({Sized(3), CompressedBlock(Cat({RawLiterals(""), RleSequences(1, 0, 1, 0, {{1, 1}})}))}), 3,
     ZstdResult::OffsetZero},
    {"sequence stream left unread",
     Cat({Sized(9), CompressedBlock(Cat({RawLiterals("abc"), RleSequences(1, 3, 2, 3, {{2, 2}, {0, 3}})}))}), 9,
     ZstdResult::SequenceStreamNotExact},
    {"sequence stream without its marker",
     Cat({Sized(9), CompressedBlock(Cat({RawLiterals("abc"), Bytes{1, 0x54, 3, 2, 3, 0x00}}))}), 9,
     ZstdResult::StreamMarker},
    {"reserved bits of the code modes",
     Cat({Sized(9), CompressedBlock(Cat({RawLiterals("abc"), Bytes{1, 0x55, 3, 2, 3, 0x06}}))}), 9,
     ZstdResult::ReservedModes},
    {"count of no sequences in two bytes",
     Cat({Sized(2), CompressedBlock(Cat({RawLiterals("ok"), {0x80, 0x00}}))}), 2, ZstdResult::NoSequencesLong},
    {"bytes after no sequences", Cat({Sized(5), CompressedBlock(Cat({RawLiterals("hello"), {0x00, 0x00}}))}), 5,
     ZstdResult::NoSequencesLong},
    {"repeated table before any",
     Cat({Sized(9), CompressedBlock(Cat({RawLiterals("abc"), Bytes{1, 0xd4, 2, 3, 0x06}}))}), 9,
     ZstdResult::NoTableToRepeat},
    {"table accuracy above 9",
     Cat({Sized(9), CompressedBlock(Cat({RawLiterals("abc"), Bytes{1, 0x94, 0x0f, 2, 3, 0x06}}))}), 9,
     ZstdResult::AccuracyTooHigh},
    {"table description past the block",
     Cat({Sized(9), CompressedBlock(Cat({RawLiterals("abc"), Bytes{1, 0x94, 0x30}}))}), 9,
     ZstdResult::DescriptionPastSection},
    {"repeated-code symbol out of range",
     Cat({Sized(9), CompressedBlock(Cat({RawLiterals("abc"), Bytes{1, 0x54, 36, 2, 3, 0x06}}))}), 9,
     ZstdResult::SymbolTooLarge},
    {"treeless literals before any tree",
     Cat({Sized(8), CompressedBlock(Cat({OneStreamLiterals(3, {}, {0, 1, 1, 0, 1, 0, 0, 1}), {0}}))}), 8,
     ZstdResult::NoTreeToRepeat},
    {"Huffman weights that do not complete",
     Cat({Sized(8),
          CompressedBlock(Cat({OneStreamLiterals(2, {0x82, 0x22, 0x10}, {0, 1, 1, 0, 1, 0, 0, 1}), {0}}))}),
     8, ZstdResult::WeightsIncomplete},
    {"Huffman stream left unread",
     Cat({Sized(8), CompressedBlock(Cat({HuffmanHead(2, false, 8, 4),
                                         TwoSymbolTree,
                                         BackStream(Codes({0, 1, 1, 0, 1, 0, 0, 1, 1})),
                                         {0}}))}),
     8, ZstdResult::StreamNotExact},
    {"literals above the block limit", Cat({Single(8), CompressedBlock({(9 << 3) | 1, 'z', 0x00})}), 8,
     ZstdResult::LiteralsTooLarge},
    // Each of these reaches its check before any other could refuse it.
    {"raw block past the room left", Cat({Header(0x00, {0x00}), RawBlock("hello")}), 4, ZstdResult::OutputFull},
    {"repeated-byte block past the room left", Cat({Header(0x00, {0x00}), BlockHead(1, 7, true), Of("x")}), 6,
     ZstdResult::OutputFull},
    {"blocks that make more than the content size", Cat({Single(4), RawBlock("abc", false), RawBlock("de")}), 5,
     ZstdResult::ContentSizeMismatch},
    {"counts repeated past the largest symbol",
     Cat({Sized(9), CompressedBlock(Cat({RawLiterals("abc"), {1, 0x80}, ZeroCounts(12)}))}), 9,
     ZstdResult::TooManySymbols},
    {"counts past the largest symbol, one at a time",
     Cat({Sized(9), CompressedBlock(Cat({RawLiterals("abc"), {1, 0x20}, ZeroCounts(-32)}))}), 9,
     ZstdResult::TooManySymbols},
    // One symbol of every state, reading no bits: weights without end.
    {"256 coded Huffman weights", TreeLiterals({0x04, 0xF0, 0x03, 0x00, 0x04}), 8, ZstdResult::TooManyWeights},
    {"direct weights {2}: no pair of the longest codes", TreeLiterals({0x80, 0x20}), 8,
     ZstdResult::NoPairOfLongest},
    {"direct weights {1, 1, 1, 2}: a remainder of 3", TreeLiterals({0x83, 0x11, 0x12}), 8,
     ZstdResult::WeightsIncomplete},
    {"a weight above the longest code", TreeLiterals({0x80, 0xC0}), 8, ZstdResult::WeightTooLarge},
    {"four streams whose third size runs past the section",
     Cat({Sized(8), CompressedBlock(Cat({PatchedFourStreams(8, 0x00FF), {0}}))}), 8,
     ZstdResult::JumpTablePastSection},
    {"four streams of fewer literals than three quarters",
     Cat({Sized(5), CompressedBlock(Cat({PatchedFourStreams(5, 0), {0}}))}), 5, ZstdResult::FourStreamsTooFew},
    {"raw literals longer than their block", Cat({Sized(10), CompressedBlock({10 << 3, 'a', 'b'})}), 10,
     ZstdResult::LiteralsPastBlock},
    {"coded literals longer than their block",
     Cat({Sized(8), CompressedBlock(Cat({HuffmanHead(2, false, 8, 40), TwoSymbolTree, {0x01}}))}), 8,
     ZstdResult::LiteralsPastBlock},
    {"a compressed block of no bytes", Cat({Sized(1), CompressedBlock({})}), 1, ZstdResult::LiteralsPastBlock},
    {"raw literals whose two-byte header is cut", Cat({Sized(1), CompressedBlock({0x04})}), 1,
     ZstdResult::LiteralsPastBlock},
    {"raw literals whose three-byte header is cut", Cat({Sized(1), CompressedBlock({0x0C, 0x00})}), 1,
     ZstdResult::LiteralsPastBlock},
    {"repeated-byte literals without their byte", Cat({Sized(3), CompressedBlock({(3 << 3) | 1})}), 3,
     ZstdResult::LiteralsPastBlock},
    {"coded literals whose header is cut", Cat({Sized(1), CompressedBlock({0x02, 0x00})}), 1,
     ZstdResult::LiteralsPastBlock},
    {"coded literals above the block maximum",
     Cat({Single(8), CompressedBlock(Cat({HuffmanHead(2, false, 9, 3), TwoSymbolTree, {0x01}}))}), 8,
     ZstdResult::LiteralsTooLarge},
    {"four streams with no room for their sizes",
     Cat({Sized(8), CompressedBlock(Cat({HuffmanHead(2, true, 8, 5), TwoSymbolTree, {0, 0, 0}}))}), 8,
     ZstdResult::JumpTablePastSection},
    {"a table description of no bytes", Cat({Sized(9), CompressedBlock(Cat({RawLiterals("abc"), {1, 0x80}}))}),
     9, ZstdResult::DescriptionPastSection},
    // Zero counts repeated past the 13 weights: a write past the counts'
    // room of 16 if the repeats were not checked one by one.
    {"zero counts repeated past the largest weight", TreeLiterals(Cat({{8}, ZeroCounts(24)})), 8,
     ZstdResult::TooManySymbols},
    {"a description whose counts run past its bytes",
     Cat({Sized(9), CompressedBlock(Cat({RawLiterals("abc"), {1, 0x80, 0x00}}))}), 9,
     ZstdResult::DescriptionPastSection},
    {"direct weights of nothing", TreeLiterals({0x80, 0x00}), 8, ZstdResult::NoWeights},
    {"direct weights {11, 11}: codes of 12 bits", TreeLiterals({0x81, 0xBB}), 8, ZstdResult::TreeTooDeep},
    {"a tree of no bytes", Cat({Sized(8), CompressedBlock(Cat({HuffmanHead(2, false, 8, 0), {0}}))}), 8,
     ZstdResult::WeightsPastSection},
    {"direct weights past their section", TreeLiterals({147, 0x11, 0x11}), 8, ZstdResult::WeightsPastSection},
    {"coded weights of no bytes", TreeLiterals({0x00}), 8, ZstdResult::WeightsPastSection},
    {"no sequences section", Cat({Sized(2), CompressedBlock(RawLiterals("ab"))}), 2,
     ZstdResult::SequencesPastBlock},
    {"a two-byte sequence count cut", Cat({Sized(2), CompressedBlock(Cat({RawLiterals("ab"), {0x80}}))}), 2,
     ZstdResult::SequencesPastBlock},
    {"a three-byte sequence count cut",
     Cat({Sized(2), CompressedBlock(Cat({RawLiterals("ab"), {0xFF, 0x00}}))}), 2,
     ZstdResult::SequencesPastBlock},
    {"a sequence count without its code modes",
     Cat({Sized(2), CompressedBlock(Cat({RawLiterals("ab"), {0x01}}))}), 2, ZstdResult::SequencesPastBlock},
    {"literals of no sequences past the room left",
     Cat({Header(0x00, {0x00}), CompressedBlock(Cat({RawLiterals("hello"), {0x00}}))}), 4,
     ZstdResult::OutputFull},
    {"literals after the sequences past the room left",
     Cat({Header(0x00, {0x00}),
          CompressedBlock(Cat({RawLiterals("abcXY"), RleSequences(1, 3, 2, 3, {{2, 2}})}))}),
     10, ZstdResult::OutputFull},
};

void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name << ": " << Hex(c.frame) << "into " << c.outSize << " bytes";
}

class ZstdBadFrame : public ::testing::TestWithParam<BadCase> {};

TEST_P(ZstdBadFrame, IsRefusedByTheCheckItNames)
{
    EXPECT_EQ(Decoding(GetParam().frame, GetParam().outSize), GetParam().why);
}

INSTANTIATE_TEST_SUITE_P(HandMade, ZstdBadFrame, ::testing::ValuesIn(BadFrames),
                         [](const auto& info) { return CaseName(info.param.name); });

// A block of no literals and one sequence in the predefined codes, each at
// its state 0: literal length 0, match length 3, offset value 1, which after
// no literals is the second repeated offset.
const Bytes PredefinedBlock = {0x00, 0x01, 0x00, 0x00, 0x00, 0x02};

// A frame of many blocks in the predefined modes builds their tables once:
// its cost follows its length, not its blocks times a build.
TEST(ZstdTables, PredefinedTablesAreBuiltOnceForManyBlocks)
{
    Bytes frame = Cat({Header(0x00, {0x00}), RawBlock("abcd", false)});
    std::string expected = "abcd";
    uint32_t rep[2] = {1, 4};
    for (int i = 0; i < 1000; i++) {
        Bytes block = CompressedBlock(PredefinedBlock, i == 999);
        frame.insert(frame.end(), block.begin(), block.end());
        // The second offset becomes the first, the first the second.
        uint32_t offset = rep[1];
        rep[1] = rep[0];
        rep[0] = offset;
        for (int k = 0; k < 3; k++)
            expected += expected[expected.size() - offset];
    }
    uint32_t before = ZstdTableBuilds();
    Bytes out;
    ASSERT_TRUE(Decodes(frame, expected.size(), &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), expected);
    EXPECT_LE(ZstdTableBuilds() - before, 3u) << "the predefined tables are built at most once";
    before = ZstdTableBuilds();
    ASSERT_TRUE(Decodes(frame, expected.size()));
    EXPECT_EQ(ZstdTableBuilds(), before) << "and kept for later frames";
    // A block with a table of its own (a repeated symbol) in between: the
    // predefined mode after it builds its table again.
    Bytes mixed = Cat({Header(0x00, {0x00}), RawBlock("abcd", false),
                       CompressedBlock(Cat({RawLiterals(""), RleSequences(1, 0, 0, 0, {})}), false),
                       CompressedBlock(PredefinedBlock)});
    ASSERT_TRUE(Decodes(mixed, 10, &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "abcdabcccc");
}

// A block of 32,512 sequences, the least whose count takes three bytes: each
// a match of 3 at the second repeated offset, in repeated-symbol codes that
// read no bits.
TEST(ZstdSequences, CountInThreeBytes)
{
    const size_t Count = 32512;
    Bytes block = Cat({RawLiterals(""), {255, 0, 0, 0x54, 0, 0, 0, 0x01}});
    Bytes frame = Cat({Header(0x00, {7 << 3}), RawBlock("abcd", false), CompressedBlock(block)});
    std::string expected = "abcd";
    uint32_t rep[2] = {1, 4};
    for (size_t i = 0; i < Count; i++) {
        std::swap(rep[0], rep[1]);
        for (int k = 0; k < 3; k++)
            expected += expected[expected.size() - rep[0]];
    }
    Bytes out;
    ASSERT_EQ(Decoding(frame, expected.size(), &out), ZstdResult::Ok);
    EXPECT_TRUE(std::string(out.begin(), out.end()) == expected);
}

// An output of no bytes may be given as no buffer at all, as the zlib
// decoder takes it.
TEST(ZstdFrames, NoOutputBufferForAFrameOfNoBytes)
{
    Bytes empty = Cat({Single(0), RawBlock("")});
    EXPECT_EQ(ZstdDecode(empty.data(), empty.size(), nullptr, 0), ZstdResult::Ok);
    EXPECT_EQ(ZstdDecode(empty.data(), empty.size(), nullptr, 1), ZstdResult::NoInput);
    Bytes some = Cat({Header(0x00, {0x00}), RawBlock("x")});
    EXPECT_EQ(ZstdDecode(some.data(), some.size(), nullptr, 0), ZstdResult::OutputFull);
}

// A block above a window under the largest block size is refused here and
// decoded by some other decoders: such refusals are marked as this
// decoder's own, and a refusal every decoder makes is not.
TEST(ZstdFrames, RefusalsStricterThanOtherDecodersAreMarked)
{
    const size_t Largest = 128 * 1024;
    const struct {
        const char* name;
        Bytes frame;
        size_t outSize;
        ZstdResult why;
        bool strict;
    } cases[] = {
        {"repeated-byte block above a 1 KiB window",
         Cat({Header(0x00, {0x00}), BlockHead(1, 1025, true), Of("x")}), 1025, ZstdResult::PlainBlockTooLarge,
         true},
        {"compressed block above a 1 KiB window",
         Cat({Header(0x00, {0x00}), BlockHead(2, 1025, true), Bytes(1025, 0)}), 2048,
         ZstdResult::BlockAboveWindow, true},
        {"compressed block above the largest block in a 256 KiB window",
         Cat({Header(0x00, {8 << 3}), BlockHead(2, Largest + 1, true), Bytes(Largest + 1, 0)}), 2 * Largest,
         ZstdResult::BlockTooLarge, false},
        {"raw block past the input", Cat({Single(5), BlockHead(0, 5, true), Of("abc")}), 5,
         ZstdResult::InputEnded, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decoding(c.frame, c.outSize), c.why) << c.name;
        EXPECT_EQ(ZstdStricterRule(c.why), c.strict) << c.name;
    }
}

// A match at each distance from 1 to 16 after 16 literals, short and long,
// with and without output after it (matches near the end of the buffer are
// copied byte by byte, others in wide steps).
TEST(ZstdMatch, EveryShortDistance)
{
    const std::string literals = "abcdefghijklmnop";
    for (uint32_t distance = 1; distance <= 16; distance++) {
        for (uint32_t length : {20u, 100u}) {
            for (bool after : {false, true}) {
                uint32_t value = distance + 3;
                unsigned code = 31 - static_cast<unsigned>(__builtin_clz(value));
                // Match length 20 is code 17; 100 is code 42 (99 and five bits).
                uint8_t mlCode = length == 20 ? 17 : 42;
                unsigned mlBits = length == 20 ? 0 : 5;
                Bytes block =
                    Cat({RawLiterals(literals), RleSequences(1, 16, static_cast<uint8_t>(code), mlCode,
                                                             {{value - (1u << code), code},
                                                              {length - (length == 20 ? 20 : 99), mlBits},
                                                              {0, 1}})});
                std::string expected = literals;
                for (uint32_t k = 0; k < length; k++)
                    expected += expected[expected.size() - distance];
                std::string tail = after ? std::string(40, 'z') : "";
                Bytes frame = Cat({Sized(static_cast<uint8_t>(expected.size() + tail.size())),
                                   CompressedBlock(block, !after)});
                if (after)
                    frame = Cat({frame, RawBlock(tail)});
                Bytes out;
                ASSERT_TRUE(Decodes(frame, expected.size() + tail.size(), &out))
                    << "distance " << distance << ", length " << length << (after ? ", then more" : "");
                EXPECT_EQ(std::string(out.begin(), out.end()), expected + tail)
                    << "distance " << distance << ", length " << length << (after ? ", then more" : "");
            }
        }
    }
}

}  // namespace
