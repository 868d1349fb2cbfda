// The xz decoder on small streams made by hand: every kind of LZMA step and
// LZMA2 chunk, streams in a row with padding between them, and a table of
// damaged streams, each refused by the check it names before any other
// check could refuse it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lineinfo/decode/xz.h"
#include "lineinfo/workcounts.h"
#include "xzwriter.h"

namespace {

XzResult SizeOf(const Bytes& in, uint64_t& size)
{
    return XzDecodedSize({in.data(), in.size()}, size);
}

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Literals, a match, a literal coded against the byte at the match
// distance, a one-byte repeat, a repeated match, a long match over what it
// writes and a distance of the slots coded with direct bits.
const std::vector<LzmaStep> EverySteps = {
    Lit('a'), Lit('b'),      Lit('c'), Match(3, 7),    Lit('x'), ShortRep(),
    Rep0(5),  Match(1, 273), Lit('y'), Match(200, 20), Lit('z'), Match(290, 3),
};

struct Coded {
    Bytes coded;
    Bytes plain;
};

Coded Code(const std::vector<LzmaStep>& steps, const Bytes& before = {})
{
    Coded c;
    c.coded = LzmaCode(steps, c.plain, before);
    return c;
}

// One block of one LZMA chunk with every step.
XzBlockParts EveryBlock()
{
    Coded c = Code(EverySteps);
    return Lzma2Block(LzmaChunk(3, c.plain.size(), c.coded), c.plain);
}

TEST(XzDecode, EveryStepKind)
{
    XzBlockParts b = EveryBlock();
    ASSERT_EQ(b.plain.size(), 3u + 7 + 1 + 1 + 5 + 273 + 1 + 20 + 1 + 3);
    for (unsigned check : {0u, 1u}) {
        Bytes s = StreamOf({b}, check), out;
        uint64_t size;
        ASSERT_EQ(SizeOf(s, size), XzResult::Ok);
        EXPECT_EQ(size, b.plain.size());
        EXPECT_EQ(XzDecoding(s, b.plain.size(), &out), XzResult::Ok) << check;
        EXPECT_EQ(out, b.plain);
        EXPECT_EQ(XzDecoding(s, b.plain.size() + 1), XzResult::OutputShort);
        EXPECT_EQ(XzDecoding(s, b.plain.size() - 1), XzResult::OutputFull);
    }
}

// Chunks of every kind in one block: LZMA with new properties and a
// dictionary reset, uncompressed without a reset, LZMA with a state reset
// and with new properties only, whose matches reach into the chunks before;
// then an uncompressed chunk that resets the dictionary and LZMA data after
// it. A second block starts its own dictionary.
TEST(XzDecode, ChunksOfEveryKind)
{
    Coded first = Code({Lit('h'), Lit('i'), Match(2, 4)});
    Bytes plain = Text("plain bytes");
    Bytes sofar = Cat({first.plain, plain});
    Coded second = Code({Match(11, 5), Lit('!')}, sofar);
    sofar = Cat({sofar, second.plain});
    Coded third = Code({Match(23, 3)}, sofar);
    Bytes fresh = Text("new");
    Coded fourth = Code({Match(3, 6)}, fresh);
    Bytes chunks = Cat({LzmaChunk(3, first.plain.size(), first.coded), PlainChunk(false, plain),
                        LzmaChunk(1, second.plain.size(), second.coded),
                        LzmaChunk(2, third.plain.size(), third.coded, 0x5D), PlainChunk(true, fresh),
                        LzmaChunk(2, fourth.plain.size(), fourth.coded)});
    Bytes all = Cat({sofar, third.plain, fresh, fourth.plain});
    XzBlockParts a = Lzma2Block(chunks, all);
    XzBlockParts b = EveryBlock();
    Bytes s = StreamOf({a, b}), out;
    Bytes expected = Cat({all, b.plain});
    EXPECT_EQ(XzDecoding(s, expected.size(), &out), XzResult::Ok);
    EXPECT_EQ(out, expected);
}

// Streams in a row, with padding between and after them, an empty stream
// (no blocks) and a block that makes no bytes (only its end byte); the
// decoded size is read from the indexes without decoding a chunk.
TEST(XzDecode, StreamsInARow)
{
    XzBlockParts b = EveryBlock();
    XzBlockParts none{BlockHeader(Lzma2Filter()), {0}, {}};
    Bytes pad(8, 0);
    Bytes s = Cat({StreamOf({b}), pad, StreamOf({}, 0), StreamOf({none, b}, 0), Bytes(4, 0)}), out;
    Bytes expected = Cat({b.plain, b.plain});
    uint64_t size, chunks = XzChunksDecoded();
    ASSERT_EQ(SizeOf(s, size), XzResult::Ok);
    EXPECT_EQ(size, expected.size());
    EXPECT_EQ(XzChunksDecoded(), chunks);
    EXPECT_EQ(XzDecoding(s, expected.size(), &out), XzResult::Ok);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(XzChunksDecoded(), chunks + 2);
    Bytes empty = StreamOf({});
    ASSERT_EQ(SizeOf(empty, size), XzResult::Ok);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(XzDecode({empty.data(), empty.size()}, nullptr, 0), XzResult::Ok);
}

// Sizes stated in the block header are held to the block.
TEST(XzDecode, StatedSizes)
{
    XzBlockParts b = EveryBlock();
    b.header =
        BlockHeader(Lzma2Filter(), static_cast<int64_t>(b.data.size()), static_cast<int64_t>(b.plain.size()));
    Bytes s = StreamOf({b}), out;
    EXPECT_EQ(XzDecoding(s, b.plain.size(), &out), XzResult::Ok);
    EXPECT_EQ(out, b.plain);
}

struct Refusal {
    const char* name;
    Bytes stream;
    size_t size;
    XzResult why;
};

// A stream whose one block holds chunks.
Refusal Chunks(const char* name, const Bytes& chunks, size_t size, XzResult why, uint8_t dict = 0)
{
    return {name, StreamOf({Lzma2Block(chunks, Bytes(size, 0), dict)}), size, why};
}

// A stream whose one block has this header over the good chunks.
Refusal Header(const char* name, const Bytes& header, XzResult why)
{
    XzBlockParts b = EveryBlock();
    b.header = header;
    return {name, StreamOf({b}), b.plain.size(), why};
}

// The good stream with bytes changed: the last `from_end` bytes counted
// from its end when negative.
Refusal Changed(const char* name, long at, uint8_t value, XzResult why)
{
    XzBlockParts b = EveryBlock();
    Bytes s = StreamOf({b});
    s[at < 0 ? s.size() + static_cast<size_t>(at) : static_cast<size_t>(at)] = value;
    return {name, s, b.plain.size(), why};
}

// The good block in a stream with this index and footer.
Refusal Index(const char* name, Bytes index, XzResult why)
{
    XzBlockParts b = EveryBlock();
    return {name, Cat({StreamHeader(1), BlockBytes(b, 1), index, StreamFooter(index.size(), 1)}),
            b.plain.size(), why};
}

Bytes WithCrc(Bytes b)
{
    b.resize(b.size() + 4);
    PutLe32(b, b.size() - 4, Crc32(Bytes(b.begin(), b.end() - 4)));
    return b;
}

std::vector<Refusal> Refusals()
{
    XzBlockParts good = EveryBlock();
    Bytes goodStream = StreamOf({good});
    size_t n = good.plain.size();
    Coded ab = Code({Lit('a'), Lit('b')});
    Bytes abChunk = LzmaChunk(3, 2, ab.coded);
    std::vector<Refusal> t;
    t.push_back({"no bytes", {}, n, XzResult::NoInput});
    t.push_back(
        {"header cut short", Bytes(goodStream.begin(), goodStream.begin() + 8), n, XzResult::InputEnded});
    t.push_back(Changed("magic", 1, '8', XzResult::BadMagic));
    t.push_back(Changed("stream flags under another CRC", 7, 4, XzResult::HeaderCrc));
    Bytes reserved = Cat({{0xFD, '7', 'z', 'X', 'Z', 0}, WithCrc({0, 0x11})});
    t.push_back({"reserved stream flags", Cat({reserved, Bytes(goodStream.begin() + 12, goodStream.end())}), n,
                 XzResult::ReservedFlags});
    Bytes check2 = Cat({{0xFD, '7', 'z', 'X', 'Z', 0}, WithCrc({0, 2})});
    t.push_back({"check kind 2", Cat({check2, Bytes(goodStream.begin() + 12, goodStream.end())}), n,
                 XzResult::UnsupportedCheck});
    t.push_back(Changed("footer magic", -1, 'Y', XzResult::FooterMagic));
    t.push_back(Changed("footer CRC", -12, 0, XzResult::FooterCrc));
    {
        Bytes index = IndexOf({good}, 1);
        t.push_back({"footer flags",
                     Cat({StreamHeader(1), BlockBytes(good, 1), index, StreamFooter(index.size(), 0)}), n,
                     XzResult::FooterFlags});
        t.push_back({"backward size",
                     Cat({StreamHeader(1), BlockBytes(good, 1), index, StreamFooter(index.size() + 4, 1)}), n,
                     XzResult::BackwardSize});
    }
    t.push_back({"padding of 3 bytes", Cat({goodStream, Bytes(3, 0)}), n, XzResult::PaddingSize});
    t.push_back({"bytes after padding", Cat({goodStream, Bytes(4, 0), Bytes(12, 1)}), n, XzResult::BadMagic});
    t.push_back(
        Header("block header CRC", BlockHeader(Lzma2Filter(), -1, -1, 0, 0, false), XzResult::BlockHeaderCrc));
    t.push_back(Header("reserved block flags", BlockHeader(Lzma2Filter(), -1, -1, 0x04), XzResult::BlockFlags));
    t.push_back(Header("compressed size with a needless zero",
                       BlockHeader(Cat({{0x85, 0x00}, Lzma2Filter()}), -1, -1, 0x40), XzResult::BadNumber));
    t.push_back(Header("number of ten bytes",
                       BlockHeader(Cat({Bytes(9, 0x81), {1}, Lzma2Filter()}), -1, -1, 0x40),
                       XzResult::BadNumber));
    t.push_back(
        Header("filter flags past the header", BlockHeader({0x21, 0x01}), XzResult::BlockHeaderOverrun));
    t.push_back(Header("delta before LZMA2", BlockHeader(Cat({{0x03, 0x01, 0x00}, Lzma2Filter()}), -1, -1, 1),
                       XzResult::UnsupportedFilter));
    t.push_back(Header("x86 branch converter before LZMA2",
                       BlockHeader(Cat({{0x04, 0x00}, Lzma2Filter()}), -1, -1, 1),
                       XzResult::UnsupportedFilter));
    t.push_back(Header("LZMA2 twice", BlockHeader(Cat({Lzma2Filter(), Lzma2Filter()}), -1, -1, 1),
                       XzResult::FilterChain));
    t.push_back(Header("LZMA2 properties of two bytes", BlockHeader({0x21, 0x02, 0x00, 0x00}),
                       XzResult::FilterProperties));
    t.push_back(Header("header padding", BlockHeader(Cat({Lzma2Filter(), {1}})), XzResult::HeaderPadding));
    t.push_back(Header("dictionary code 41", BlockHeader(Lzma2Filter(41)), XzResult::BadDictionary));
    t.push_back(Header("dictionary of 96 MiB", BlockHeader(Lzma2Filter(29)), XzResult::DictionaryTooLarge));
    t.push_back(Header("compressed size 0", BlockHeader(Lzma2Filter(), 0), XzResult::ZeroCompressedSize));
    t.push_back(Chunks("control byte 3", Cat({abChunk, {0x03}}), 2, XzResult::BadControl));
    t.push_back(Chunks("first chunk keeps the dictionary", PlainChunk(false, {1, 2}), 2,
                       XzResult::NeedsDictionaryReset));
    t.push_back(Chunks("LZMA chunk without properties after a reset",
                       Cat({PlainChunk(true, {1}), LzmaChunk(1, 2, ab.coded)}), 3, XzResult::NeedsProperties));
    t.push_back(Chunks("properties 225", LzmaChunk(3, 2, ab.coded, 225), 2, XzResult::BadProperties));
    t.push_back(Chunks("lc 4 and lp 1", LzmaChunk(3, 2, ab.coded, (2 * 5 + 1) * 9 + 4), 2,
                       XzResult::LiteralBitsTooMany));
    {
        XzBlockParts b = Lzma2Block(abChunk, ab.plain);
        b.header = BlockHeader(Lzma2Filter(), static_cast<int64_t>(abChunk.size() - 1));
        t.push_back({"chunk past the stated compressed size", StreamOf({b}), 2, XzResult::ChunkPastBlock});
        b.header = BlockHeader(Lzma2Filter(), static_cast<int64_t>(abChunk.size() + 2));
        t.push_back({"data short of the stated compressed size", StreamOf({b}), 2, XzResult::CompressedSize});
        b.header = BlockHeader(Lzma2Filter(), -1, 3);
        t.push_back(
            {"data short of the stated uncompressed size", StreamOf({b}), 2, XzResult::UncompressedSize});
    }
    t.push_back({"output too small for a chunk", goodStream, n - 1, XzResult::OutputFull});
    {
        Bytes coded = ab.coded;
        coded[0] = 1;
        t.push_back(Chunks("range coder's first byte", LzmaChunk(3, 2, coded), 2, XzResult::RangeStart));
        t.push_back(
            Chunks("a byte too many", LzmaChunk(3, 2, Cat({ab.coded, {0}})), 2, XzResult::ChunkNotExact));
        t.push_back(Chunks("a byte too few", LzmaChunk(3, 2, Bytes(ab.coded.begin(), ab.coded.end() - 1)), 2,
                           XzResult::ChunkNotExact));
        coded = ab.coded;
        coded.back() ^= 1;
        t.push_back(Chunks("range coder not ended at 0", LzmaChunk(3, 2, coded), 2, XzResult::ChunkNotExact));
    }
    Coded far = Code({Lit('a'), Match(2, 2)});
    t.push_back(Chunks("match before the dictionary", LzmaChunk(3, 3, far.coded), 3, XzResult::DistanceTooFar));
    Coded farRep = Code({Rep0(2)});
    t.push_back(
        Chunks("repeat before the dictionary", LzmaChunk(3, 2, farRep.coded), 2, XzResult::DistanceTooFar));
    Coded farShort = Code({ShortRep()});
    t.push_back(Chunks("one-byte repeat before the dictionary", LzmaChunk(3, 1, farShort.coded), 1,
                       XzResult::DistanceTooFar));
    {
        // 5000 bytes, then a match 4500 back: written, but past a 4 KiB dictionary.
        Bytes before(5000, 'x');
        before[500] = 'y';
        Coded beyond = Code({Match(4500, 2)}, before);
        Bytes chunks =
            Cat({PlainChunk(true, Bytes(before.begin(), before.begin() + 2500)),
                 PlainChunk(false, Bytes(before.begin() + 2500, before.end())), LzmaChunk(2, 2, beyond.coded)});
        t.push_back(Chunks("match past the dictionary size", chunks, 5002, XzResult::DistanceBeyondDictionary));
    }
    Coded marker = Code({Lit('a'), End()});
    t.push_back(Chunks("end marker", LzmaChunk(3, 2, marker.coded), 2, XzResult::EndMarker));
    Coded longer = Code({Lit('a'), Lit('b'), Match(2, 4)});
    t.push_back(Chunks("match past its chunk", LzmaChunk(3, 4, longer.coded), 4, XzResult::MatchPastChunk));
    {
        Bytes s = StreamOf({Lzma2Block(abChunk, ab.plain)});
        size_t padAt = 12 + good.header.size() + abChunk.size() + 1;
        EXPECT_NE((abChunk.size() + 1) % 4, 0u);
        Bytes bad = s;
        bad[padAt] = 1;
        t.push_back({"block padding", bad, 2, XzResult::BlockPadding});
        Bytes badCheck = s;
        badCheck[padAt + (4 - (abChunk.size() + 1) % 4)] ^= 1;
        t.push_back({"CRC-32 of the block", badCheck, 2, XzResult::Check});
    }
    t.push_back(Index("index of no blocks", IndexOf({}, 1), XzResult::IndexCount));
    {
        XzBlockParts other = good;
        other.plain.push_back(0);
        t.push_back(Index("index of another size", IndexOf({other}, 1), XzResult::IndexRecord));
        Bytes index = IndexOf({good}, 1);
        index[index.size() - 5] = 1;  // the last padding byte (the index has some)
        t.push_back(
            Index("index padding", WithCrc(Bytes(index.begin(), index.end() - 4)), XzResult::IndexPadding));
        index = IndexOf({good}, 1);
        index.back() ^= 1;
        t.push_back(Index("index CRC", index, XzResult::IndexCrc));
    }
    t.push_back({"output larger than the streams", goodStream, n + 1, XzResult::OutputShort});
    return t;
}

// This refusal table's good stream, for the cases that change it at fixed
// places: its index must have padding, and the stream must decode.
TEST(XzRefusals, TheGoodStreamDecodes)
{
    XzBlockParts good = EveryBlock();
    EXPECT_NE((IndexOf({good}, 1).size() - 4) % 4, 1u);
    EXPECT_EQ(XzDecoding(StreamOf({good}), good.plain.size()), XzResult::Ok);
}

TEST(XzRefusals, EachCheckRefusesFirst)
{
    for (const Refusal& r : Refusals())
        EXPECT_EQ(XzDecoding(r.stream, r.size), r.why) << r.name;
}

// Stricter rules are the ones the fuzz target forgives the reference.
TEST(XzRefusals, StricterRules)
{
    EXPECT_TRUE(XzStricterRule(XzResult::DistanceBeyondDictionary));
    EXPECT_FALSE(XzStricterRule(XzResult::DistanceTooFar));
}

// The decoded size from the index and footer alone, and what it refuses.
TEST(XzDecodedSize, Refusals)
{
    XzBlockParts good = EveryBlock();
    Bytes s = StreamOf({good});
    size_t footer = s.size() - 12;
    Bytes index = IndexOf({good}, 1);
    size_t indexAt = footer - index.size();
    auto changed = [&](size_t at, uint8_t v) {
        Bytes b = s;
        b[at] = v;
        return b;
    };
    // A footer whose index size reaches the stream header.
    Bytes past = Cat({Bytes(s.begin(), s.begin() + static_cast<long>(footer)), StreamFooter(footer, 1)});
    // An index of blocks larger than the bytes before it.
    XzBlockParts huge = good;
    huge.data.resize(1000);
    Bytes hugeIndex = IndexOf({huge}, 1);
    Bytes largeBlocks = Cat({StreamHeader(1), hugeIndex, StreamFooter(hugeIndex.size(), 1)});
    // Two blocks of 2^63 - 1 bytes each.
    Bytes sum = {0,    2,    0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                 0x7F, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    sum.resize(24);
    sum = WithCrc(sum);
    Bytes tooLarge = Cat({StreamHeader(1), Bytes(32, 0), sum, StreamFooter(sum.size(), 1)});
    Bytes badHeader = changed(7, 4);
    Bytes otherFlags = Cat({StreamHeader(0), Bytes(s.begin() + 12, s.end())});
    struct Case {
        const char* name;
        Bytes in;
        XzResult why;
    } cases[] = {
        {"no bytes", {}, XzResult::NoInput},
        {"fewer bytes than a header and a footer", Bytes(s.begin() + 4, s.begin() + 24), XzResult::InputEnded},
        {"footer magic", changed(s.size() - 2, 0), XzResult::FooterMagic},
        {"footer CRC", changed(footer, 0), XzResult::FooterCrc},
        {"index size reaching the header", past, XzResult::IndexPastStart},
        {"no index where the footer says", changed(indexAt, 1), XzResult::BackwardSize},
        {"index CRC", changed(footer - 1, s[footer - 1] ^ 1), XzResult::IndexCrc},
        {"blocks larger than the bytes before the index", largeBlocks, XzResult::IndexPastStart},
        {"sizes past 2^63", tooLarge, XzResult::SizeTooLarge},
        {"stream header", badHeader, XzResult::HeaderCrc},
        {"header flags not the footer's", otherFlags, XzResult::FooterFlags},
        {"padding before the stream", Cat({Bytes(4, 0), s}), XzResult::BadMagic},
    };
    for (const Case& c : cases) {
        uint64_t size = 1;
        EXPECT_EQ(SizeOf(c.in, size), c.why) << c.name;
        EXPECT_EQ(size, 0u) << c.name;
    }
}

}  // namespace
