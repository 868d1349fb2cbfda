// Reading the debug sections out of ELF and PE files.
#include <gtest/gtest.h>

#include <cstring>

#include "dwarfbuilder.h"
#include "lineinfo/debugfile/debuglink.h"
#include "lineinfo/image/sections.h"
#include "testsupport.h"

namespace {

// Reads fixture files, whole, cut short or damaged, through ElfDebugImage and PeDebugImage, and
// checks that the sections found lie inside the bytes given. The resulting DebugImage then goes to
// LookupLine, whose answers are compared with a plain image's or with addr2line's. Compressed
// sections start as records in the image's packed array and fill the ordinary spans only after
// UnpackedSize, an allocation and UnpackSections, in that order. The spans point into buffers the
// tests hold, so a buffer has to outlive the image read from it.
const std::string FixtureDir = LINEINFO_FIXTURE_DIR;

// True when s lies in the first size bytes of file. size is passed apart from file.size() because
// the truncation tests offer only a prefix of a buffer that is really longer.
bool Inside(ByteSpan s, const std::vector<uint8_t>& file, size_t size)
{
    // An absent section has size 0, and its pointer is not looked at.
    if (s.size == 0)
        return true;
    return s.data >= file.data() && s.data + s.size <= file.data() + size;
}

// Covers the plain spans only; streams of still compressed sections in d.packed are not checked
// here.
bool AllInside(const DebugImage& d, const std::vector<uint8_t>& file, size_t size)
{
    for (ByteSpan s :
         {d.line, d.lineStr, d.info, d.abbrev, d.str, d.strOffsets, d.addr, d.rnglists, d.ranges, d.debuglink})
        if (!Inside(s, file, size))
            return false;
    return true;
}

TEST(Elf, FindsSectionsAndEntry)
{
    std::vector<uint8_t> f = ReadWholeFile(FixtureDir + "/g++_dwarf5_O0_pie");
    ASSERT_GT(f.size(), 64u);
    DebugImage d{};
    ASSERT_EQ(ElfDebugImage(f.data(), f.size(), d), ElfRefusal::None);
    uint64_t entry = 0;
    // Offset 24 of an ELF64 header holds the 8-byte entry address, which the reader is expected to
    // give as the anchor.
    std::memcpy(&entry, f.data() + 24, 8);
    EXPECT_EQ(d.anchor, entry);
    EXPECT_TRUE(HasLineInfo(d));
    EXPECT_GT(d.info.size, 0u);
    EXPECT_GT(d.abbrev.size, 0u);
    EXPECT_GT(d.lineStr.size, 0u);
    EXPECT_EQ(d.debuglink.size, 0u);
}

TEST(Elf, RejectsOtherFiles)
{
    std::vector<uint8_t> f = ReadWholeFile(FixtureDir + "/g++_dwarf5_O0_pie");
    DebugImage d{};
    EXPECT_EQ(ElfDebugImage(nullptr, 0, d), ElfRefusal::TooShort);
    // An ELF64 header is 64 bytes, so each shorter length is refused as too short, even where the
    // magic bytes are present.
    for (size_t n = 0; n < 64; ++n)
        EXPECT_EQ(ElfDebugImage(f.data(), n, d), ElfRefusal::TooShort) << n;
    // Byte 4 is the class (1 means 32-bit), byte 5 the byte order (2 means big-endian) and byte 1
    // the 'E' of the magic.
    struct {
        size_t at;
        uint8_t value;
        ElfRefusal why;
    } cases[] = {
        {4, 1, ElfRefusal::Not64Bit}, {5, 2, ElfRefusal::NotLittleEndian}, {1, 'X', ElfRefusal::BadMagic}};
    for (const auto& c : cases) {
        // A fresh copy for each case, so that one changed byte alone explains the refusal.
        std::vector<uint8_t> g = f;
        g[c.at] = c.value;
        EXPECT_EQ(ElfDebugImage(g.data(), g.size(), d), c.why) << c.at;
    }
}

// Any cut of the file either fails or gives sections inside what is left.
TEST(Elf, TruncatedFilesStayInBounds)
{
    std::vector<uint8_t> f = ReadWholeFile(FixtureDir + "/g++_dwarf5_O0_pie");
    // The step is odd, so successive cuts fall at changing alignments instead of always on a field
    // boundary.
    for (size_t n = 0; n <= f.size(); n += 97) {
        DebugImage d{};
        if (ElfDebugImage(f.data(), n, d) == ElfRefusal::None) {
            EXPECT_TRUE(AllInside(d, f, n)) << n;
            // The answer is ignored: the call is there to make the lookup read through the spans
            // of a cut file. It takes a return address, so anchor + 1 asks about the anchor
            // itself.
            LineAnswer a{};
            LookupLine(d, d.anchor + 1, a);
        }
    }
}

// Random damage to the headers: sections found must still lie in the file.
void DamageHeaders(const std::vector<uint8_t>& f, size_t from, size_t to, bool pe)
{
    // A fixed seed gives the same damage on each run, so the round printed by a failure can be
    // repeated.
    uint64_t rng = 99;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> g = f;
        // Between one and five bytes are changed: round 0 changes one, round 4 five, and round 5
        // one again.
        for (int k = 0; k < 1 + round % 5; ++k) {
            rng = rng * 6364136223846793005ull + 1442695040888963407ull;
            // The position comes from the generator's high bits, as the low bits of such a
            // generator repeat with short periods. The range must not be empty, or the remainder
            // would divide by zero.
            size_t at = from + (rng >> 33) % (to - from);
            g[at] = static_cast<uint8_t>(g[at] ^ (rng >> 20));
        }
        DebugImage d{};
        bool read = pe ? PeDebugImage(g.data(), g.size(), d) == PeRefusal::None
                       : ElfDebugImage(g.data(), g.size(), d) == ElfRefusal::None;
        if (read) {
            EXPECT_TRUE(AllInside(d, g, g.size())) << round;
            LineAnswer a{};
            LookupLine(d, d.anchor + 0x1001, a);
        }
    }
}

TEST(Elf, DamagedHeadersStayInBounds)
{
    std::vector<uint8_t> f = ReadWholeFile(FixtureDir + "/g++_dwarf5_O0_pie");
    ASSERT_GT(f.size(), 4096u);
    // Offset 40 of an ELF64 header holds the file offset of the section header table.
    uint64_t shoff = 0;
    std::memcpy(&shoff, f.data() + 40, 8);
    // Keeps the second range below from being empty or wrapping round.
    ASSERT_LT(shoff, f.size());
    DamageHeaders(f, 0, 64, false);
    DamageHeaders(f, static_cast<size_t>(shoff), f.size(), false);
}

// ---- Compressed sections ----

std::string SpanBytes(ByteSpan s)
{
    return std::string(reinterpret_cast<const char*>(s.data), s.size);
}

// Decodes the compressed sections of d into memory the test holds.
bool UnpackInto(DebugImage& d, std::vector<uint8_t>& memory)
{
    // After success d's decoded spans point into memory, so the caller must keep that vector alive
    // and unresized while it uses d.
    size_t size = 0;
    if (!UnpackedSize(d, size))
        return false;
    memory.assign(size, 0);
    return UnpackSections(d, memory.data(), memory.size());
}

// The spans a lookup reads, in the order of the compressed records.
std::vector<ByteSpan> ReadSpans(const DebugImage& d)
{
    // Both images are listed in this same order, so equal indexes name the same section. debuglink
    // is left out because it has no compressed record.
    return {d.line, d.lineStr, d.info, d.abbrev, d.str, d.strOffsets, d.addr, d.rnglists, d.ranges};
}

// A compressed image gives, once decoded, the plain image's sections and answers.
void ExpectSameAsPlain(const DebugImage& plain, DebugImage& packed, const std::vector<uint64_t>& addresses)
{
    // HasLineInfo already holds for a compressed image, although the lookup below must fail until
    // the sections are decoded.
    ASSERT_TRUE(HasLineInfo(packed));
    EXPECT_EQ(packed.info.size, 0u) << "absent until decoded";
    LineAnswer a{};
    EXPECT_FALSE(LookupLine(packed, plain.anchor, a)) << "nothing is read from a stream itself";
    std::vector<uint8_t> memory;
    ASSERT_TRUE(UnpackInto(packed, memory));
    std::vector<ByteSpan> want = ReadSpans(plain), got = ReadSpans(packed);
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(SpanBytes(got[i]), SpanBytes(want[i])) << "section " << i;
    // Decoding clears the records, so a section is either a record or a span, not both.
    for (const PackedSpan& p : packed.packed)
        EXPECT_EQ(p.packing, Packing::None);
    for (uint64_t at : addresses) {
        LineAnswer x{}, y{};
        ASSERT_EQ(LookupLine(plain, at, x), LookupLine(packed, at, y));
        EXPECT_EQ(Text(x.routine), Text(y.routine)) << std::hex << at;
        EXPECT_EQ(Text(x.source), Text(y.source)) << std::hex << at;
        EXPECT_EQ(x.line, y.line) << std::hex << at;
    }
}

std::vector<uint64_t> FunctionAddresses(const std::string& file, const std::string& nm = "nm")
{
    // Sixteen return addresses for each function, starting one past its first byte because a
    // lookup asks about the byte before. A function at 0x1000 gives 0x1001 to 0x1010.
    std::vector<uint64_t> at;
    for (const FunctionSymbol& f : FixtureFunctions(file, "fx_", nm))
        for (uint64_t k = 1; k <= 16; ++k)
            at.push_back(f.address + k);
    return at;
}

// objcopy --compress-debug-sections=PACKING of the plain fixture.
class CompressedElf : public ::testing::TestWithParam<std::string> {};

TEST_P(CompressedElf, DecodesToThePlainSections)
{
    const std::string base = FixtureDir + "/g++_dwarf5_O0_pie";
    // The parameter is also the suffix of the compressed fixture's file name.
    std::vector<uint8_t> f = ReadWholeFile(base), g = ReadWholeFile(base + "." + GetParam());
    ASSERT_FALSE(g.empty());
    DebugImage plain{}, packed{};
    ASSERT_EQ(ElfDebugImage(f.data(), f.size(), plain), ElfRefusal::None);
    ASSERT_EQ(ElfDebugImage(g.data(), g.size(), packed), ElfRefusal::None);
    std::vector<uint64_t> addresses = FunctionAddresses(base);
    // With 16 addresses each, more than 40 means at least three functions were found; an empty
    // list would make the comparison pass without checking a lookup.
    ASSERT_GT(addresses.size(), 40u);
    ExpectSameAsPlain(plain, packed, addresses);
}

INSTANTIATE_TEST_SUITE_P(Packings, CompressedElf, ::testing::Values("zlib", "zlib-gnu", "zstd"),
                         FixtureTestName);

// The zlib fixture's .debug_info with its compression header or stream
// changed: each either leaves the section absent or fails to decode, and
// never decodes to wrong bytes.
struct Damage {
    const char* name;
    // header is the file offset of the section's 24-byte compression header; the stream of
    // streamSize bytes follows it directly.
    void (*apply)(std::vector<uint8_t>& file, size_t header, size_t streamSize);
    bool recorded;  // still a compressed section
    bool sized;     // within the size bound
    SectionRefusal placed = SectionRefusal::None;
};

void SetU32(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    // memcpy, because the offset need not be aligned for the type. The value is stored in the
    // host's byte order, which matches the file on a little-endian host.
    std::memcpy(f.data() + at, &v, 4);
}
void SetU64(std::vector<uint8_t>& f, size_t at, uint64_t v)
{
    std::memcpy(f.data() + at, &v, 8);
}
uint64_t U64(const std::vector<uint8_t>& f, size_t at)
{
    uint64_t v = 0;
    std::memcpy(&v, f.data() + at, 8);
    return v;
}

// In the ELF64 compression header the kind is the 4 bytes at 0 and the decoded size the 8 bytes at
// 8. The zlib stream starts at 24: its second byte holds the header check bits, its third begins
// the first deflate block, and its last belongs to the checksum. OR with 6 sets both block type
// bits, giving type 3, which is reserved.
const Damage DamageCases[] = {
    {"size one more: the stream ends early",
     [](auto& f, size_t h, size_t) { SetU64(f, h + 8, U64(f, h + 8) + 1); }, true, true},
    {"size one less: the stream runs long",
     [](auto& f, size_t h, size_t) { SetU64(f, h + 8, U64(f, h + 8) - 1); }, true, true},
    {"size above the bound", [](auto& f, size_t h, size_t) { SetU64(f, h + 8, MaxUnpackedSize + 1); }, true,
     false},
    {"size of 2^64 - 1", [](auto& f, size_t h, size_t) { SetU64(f, h + 8, ~uint64_t{0}); }, true, false},
    {"unknown kind", [](auto& f, size_t h, size_t) { SetU32(f, h, 3); }, false, true,
     SectionRefusal::UnknownPacking},
    {"wrong checksum", [](auto& f, size_t h, size_t n) { f[h + 24 + n - 1] ^= 1; }, true, true},
    {"bad header check bits", [](auto& f, size_t h, size_t) { f[h + 24 + 1] ^= 1; }, true, true},
    {"reserved block type", [](auto& f, size_t h, size_t) { f[h + 24 + 2] |= 6; }, true, true},
};

TEST(Elf, DamagedCompressedSectionsAreNeverDecodedWrong)
{
    const std::string base = FixtureDir + "/g++_dwarf5_O0_pie";
    std::vector<uint8_t> good = ReadWholeFile(base + ".zlib");
    DebugImage d{};
    ASSERT_EQ(ElfDebugImage(good.data(), good.size(), d), ElfRefusal::None);
    const PackedSpan info = d.packed[InfoSlot];
    ASSERT_EQ(info.packing, Packing::Zlib);
    // Steps back from the stream over the 24-byte header. Every damaged copy has the same layout,
    // so the offset serves for all of them.
    size_t header = static_cast<size_t>(info.stream.data - good.data()) - 24;
    for (const Damage& c : DamageCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> f = good;
        c.apply(f, header, info.stream.size);
        DebugImage y{};
        ByteSpan section{f.data() + header, 24 + info.stream.size};
        // Placing the section alone shows why it was refused; ElfDebugImage below still returns
        // None, since one bad section does not make it refuse the file.
        EXPECT_EQ(PlaceSection(y, ".debug_info", 11, section, SectionForm::ElfCompressed), c.placed);
        DebugImage x{};
        ASSERT_EQ(ElfDebugImage(f.data(), f.size(), x), ElfRefusal::None);
        EXPECT_EQ(x.packed[InfoSlot].packing != Packing::None, c.recorded);
        EXPECT_EQ(x.info.size, 0u);
        size_t size = 0;
        // An unknown kind leaves no record, so its size plays no part in the sum and the other
        // sections stay within the bound.
        EXPECT_EQ(UnpackedSize(x, size), c.sized);
        std::vector<uint8_t> memory;
        if (c.recorded)
            EXPECT_FALSE(UnpackInto(x, memory));
        else
            EXPECT_TRUE(UnpackInto(x, memory)) << "the other sections still decode";
    }
    // The stream cut short, at every length.
    for (size_t n = 0; n < info.stream.size; ++n) {
        // Copied from d, which is not decoded itself, so each length starts from whole records.
        // The stream still points into good.
        DebugImage x = d;
        x.packed[InfoSlot].stream.size = n;
        std::vector<uint8_t> memory;
        EXPECT_FALSE(UnpackInto(x, memory)) << n;
    }
}

// A compression header cut short leaves the section absent.
TEST(Elf, CompressionHeaderCutShortLeavesTheSectionAbsent)
{
    std::vector<uint8_t> f = ReadWholeFile(FixtureDir + "/g++_dwarf5_O0_pie.zlib");
    DebugImage d{};
    ASSERT_EQ(ElfDebugImage(f.data(), f.size(), d), ElfRefusal::None);
    size_t header = static_cast<size_t>(d.packed[InfoSlot].stream.data - f.data()) - 24;
    for (size_t n = 0; n < 24; ++n) {
        ByteSpan cut{f.data() + header, n};
        DebugImage x{};
        EXPECT_EQ(PlaceSection(x, ".debug_info", 11, cut, SectionForm::ElfCompressed),
                  SectionRefusal::HeaderCut)
            << n;
        EXPECT_EQ(x.packed[InfoSlot].packing, Packing::None) << n;
        EXPECT_EQ(x.info.size, 0u) << n;
        // Read as the GNU header, the first 12 bytes are a whole one, without "ZLIB".
        SectionRefusal gnu = n < 12 ? SectionRefusal::HeaderCut : SectionRefusal::NoZlibMark;
        EXPECT_EQ(PlaceSection(x, ".zdebug_info", 12, cut, SectionForm::Plain), gnu) << n;
        EXPECT_EQ(x.packed[InfoSlot].packing, Packing::None) << n;
    }
}

// The bound is on the decoded sections together, each rounded up to 16 bytes.
TEST(Unpack, SizeBoundIsOnTheSectionsTogether)
{
    // 17 and 16 round up to 32 and 16, hence 48. Half the bound plus one rounds up past the half,
    // so that pair is over. The last pair is 2^64 - 16 plus 32, which in 64 bits would wrap to 16
    // and look small.
    struct Case {
        uint64_t a, b;
        bool within;
        uint64_t size;
    } cases[] = {
        {0, 0, true, 0},
        {1, 0, true, 16},
        {17, 16, true, 48},
        {MaxUnpackedSize / 2, MaxUnpackedSize / 2, true, MaxUnpackedSize},
        {MaxUnpackedSize / 2, MaxUnpackedSize / 2 + 1, false, 0},
        {MaxUnpackedSize, 0, true, MaxUnpackedSize},
        {MaxUnpackedSize + 1, 0, false, 0},
        {~uint64_t{0}, 16, false, 0},
        {~uint64_t{0} - 15, 32, false, 0},  // a sum that would wrap
    };
    for (const Case& c : cases) {
        DebugImage d{};
        uint8_t byte = 0;
        // The one-byte stream is a dummy, as only sizes are summed here. A size of 0 is given as
        // no record at all, and two separate slots show that the sum runs over the records.
        d.packed[0] = PackedSpan{{&byte, 1}, c.a, c.a != 0 ? Packing::Zlib : Packing::None, false};
        d.packed[4] = PackedSpan{{&byte, 1}, c.b, c.b != 0 ? Packing::Zstd : Packing::None, false};
        // Starts at a value no case expects, so the 0 + 0 case shows that size is really written.
        size_t size = 99;
        EXPECT_EQ(UnpackedSize(d, size), c.within) << c.a << " + " << c.b;
        if (c.within)
            EXPECT_EQ(size, c.size) << c.a << " + " << c.b;
    }
}

// Sections decoded once are put in place again from the same records.
TEST(Unpack, PlacedAgainWithoutDecoding)
{
    std::vector<uint8_t> f = ReadWholeFile(FixtureDir + "/g++_dwarf5_O0_pie.zlib");
    DebugImage first{}, again{};
    ASSERT_EQ(ElfDebugImage(f.data(), f.size(), first), ElfRefusal::None);
    // Copied before decoding, because UnpackInto clears the records in first that PlaceUnpacked
    // needs.
    again = first;
    std::vector<uint8_t> memory;
    ASSERT_TRUE(UnpackInto(first, memory));
    std::vector<uint8_t> decoded = memory;
    ASSERT_TRUE(PlaceUnpacked(again, memory.data(), memory.size()));
    EXPECT_EQ(memory, decoded) << "nothing written";
    std::vector<ByteSpan> a = ReadSpans(first), b = ReadSpans(again);
    for (size_t i = 0; i < a.size(); ++i) {
        // Equal pointers, not just equal bytes: both images share the one decoded buffer.
        EXPECT_EQ(a[i].data, b[i].data) << i;
        EXPECT_EQ(a[i].size, b[i].size) << i;
    }
    // Read anew, because the records of the other two images are used up. One byte less than
    // needed must be refused.
    DebugImage short_of_memory{};
    ASSERT_EQ(ElfDebugImage(f.data(), f.size(), short_of_memory), ElfRefusal::None);
    EXPECT_FALSE(PlaceUnpacked(short_of_memory, memory.data(), memory.size() - 1));
}

// Too little memory for the decoded sections: nothing is decoded.
TEST(Unpack, TooLittleMemoryFails)
{
    std::vector<uint8_t> f = ReadWholeFile(FixtureDir + "/g++_dwarf5_O0_pie.zlib");
    DebugImage d{};
    ASSERT_EQ(ElfDebugImage(f.data(), f.size(), d), ElfRefusal::None);
    size_t size = 0;
    ASSERT_TRUE(UnpackedSize(d, size));
    // Guards the size - 1 below, which would wrap at 0.
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> memory(size - 1);
    EXPECT_FALSE(UnpackSections(d, memory.data(), memory.size()));
}

TEST(Pe, ResolvesLikeAddr2line)
{
    const std::string exe = LINEINFO_PE_FIXTURE;
    if (exe.empty())
        GTEST_SKIP() << "no PE cross compiler";
    std::vector<uint8_t> f = ReadWholeFile(exe);
    ASSERT_FALSE(f.empty());
    DebugImage d{};
    // The ELF reader refuses a PE file by its magic, so a caller can tell the formats apart by
    // trying each.
    ASSERT_EQ(ElfDebugImage(f.data(), f.size(), d), ElfRefusal::BadMagic);
    ASSERT_EQ(PeDebugImage(f.data(), f.size(), d), PeRefusal::None);
    // For a PE file the anchor is the preferred image base.
    EXPECT_EQ(d.anchor, 0x140000000u);
    ASSERT_TRUE(HasLineInfo(d));
    std::string nm = LINEINFO_PE_ADDR2LINE;
    // Finds nm beside addr2line by swapping the last "addr2line", 9 letters, in the path, so any
    // prefix or directory is kept.
    nm.replace(nm.rfind("addr2line"), 9, "nm");
    std::vector<FunctionSymbol> fns = FixtureFunctions(exe, "fx_", nm);
    ASSERT_GE(fns.size(), 4u);
    std::vector<uint64_t> returns, before;
    for (const FunctionSymbol& s : fns)
        for (uint64_t a = s.address + 1; a <= s.address + 24; ++a) {
            // LookupLine takes a return address and addr2line the address itself, so the oracle is
            // asked about one byte less. The two lists stay parallel, and index i below pairs
            // them.
            returns.push_back(a);
            before.push_back(a - 1);
        }
    std::vector<OracleAnswer> oracle = AskAddr2line(LINEINFO_PE_ADDR2LINE, exe, before);
    ASSERT_EQ(oracle.size(), returns.size());
    for (size_t i = 0; i < returns.size(); ++i) {
        LineAnswer a{};
        ASSERT_TRUE(LookupLine(d, returns[i], a));
        EXPECT_EQ(a.line, oracle[i].line) << std::hex << returns[i];
        EXPECT_EQ(BaseName(Text(a.source)), BaseName(oracle[i].file)) << std::hex << returns[i];
        EXPECT_EQ(Text(a.routine), BareName(oracle[i].outer_function)) << std::hex << returns[i];
        // rfind with position 0 tests for a prefix: the source path must begin with "solver/".
        EXPECT_EQ(Text(a.source).rfind("solver/", 0), 0u) << Text(a.source);
    }
}

// A PE32+ image at 0x140000000 with one section, ".debug_line" (a long
// name, from the COFF string table), whose file bytes are `raw` and whose
// VirtualSize is `virtualSize`.
std::vector<uint8_t> TinyPe(const Bytes& raw, uint32_t virtualSize)
{
    Bytes f;
    f.u8('M').u8('Z');
    while (f.size() < 0x3c)
        f.u8(0);
    // The field at 0x3c gives the offset of the PE header, which here follows at once, at 0x40.
    f.u32(0x40);
    // The headers take 0x40 + 4 + 20 + 240 + 40 bytes and end at 0x170, so 0x200 leaves room for
    // them.
    const uint32_t rawAt = 0x200;
    const uint32_t strings = rawAt + static_cast<uint32_t>(raw.size());
    // PE signature and COFF header: x64, one section, and a symbol table at strings with no
    // symbols, so that the string table starts right there. 240 is the size of the optional header
    // built below.
    f.u32(0x4550).u16(0x8664).u16(1).u32(0).u32(strings).u32(0).u16(240).u16(0x22);
    size_t optional = f.size();
    f.u16(0x20b);
    while (f.size() < optional + 24)
        f.u8(0);
    // In a PE32+ optional header the image base lies at offset 24.
    f.u64(0x140000000);
    while (f.size() < optional + 240)
        f.u8(0);
    f.u8('/').u8('4').u32(0).u16(0);  // name: offset 4 in the string table
    // VirtualSize, virtual address, size of the file bytes and their offset, in the order of a
    // section header.
    f.u32(virtualSize).u32(0x1000).u32(static_cast<uint32_t>(raw.size())).u32(rawAt);
    f.u32(0).u32(0).u32(0).u32(0);
    while (f.size() < rawAt)
        f.u8(0);
    f.raw(raw);
    // The string table's size counts its own 4 bytes, then the 11 letters and a zero. The name
    // therefore starts at offset 4, as the section header says.
    f.u32(4 + 12).str(".debug_line");
    return f.b;
}

// A section's file bytes may run past its VirtualSize, padded to the file
// alignment with whatever the linker left there: only the VirtualSize's
// worth is the section, unless it is 0 or larger than the file bytes.
TEST(Pe, SectionEndsAtItsVirtualSize)
{
    LineLayout layout;
    layout.dirs = {"build"};
    layout.files = {{"solver/main.cpp", 0}};
    Bytes program, padding;
    Sequence(program, {{0x140001000, 10}, {0x140001010, 11}}, 0x140001100, 0);
    Sequence(padding, {{0x140002000, 99}}, 0x140002100, 0);
    Bytes line = LineUnit(layout, program);
    const uint32_t size = static_cast<uint32_t>(line.size());
    // Padding that reads as a line program of its own, then 0xcc to the
    // file alignment.
    Bytes raw = line;
    raw.raw(LineUnit(layout, padding));
    while (raw.size() % 0x200 != 0)
        raw.u8(0xcc);
    const uint32_t rawSize = static_cast<uint32_t>(raw.size());
    struct {
        const char* name;
        uint32_t virtualSize;
        uint32_t sectionSize;
        int paddingLine;  // the line of 0x140002011 when the padding is read
    } cases[] = {
        {"VirtualSize within the file bytes", size, size, 0},
        {"VirtualSize 0", 0, rawSize, 99},
        {"VirtualSize past the file bytes", rawSize + 0x1000, rawSize, 99},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> f = TinyPe(raw, c.virtualSize);
        DebugImage d{};
        ASSERT_EQ(PeDebugImage(f.data(), f.size(), d), PeRefusal::None) << c.name;
        EXPECT_EQ(d.line.size, c.sectionSize) << c.name;
        LineAnswer a{};
        ASSERT_TRUE(LookupLine(d, 0x140001011, a)) << c.name;
        EXPECT_EQ(a.line, 11) << c.name;
        // The lookup succeeds even when the padding is not read; the line is then 0, which is how
        // the first case differs from the others.
        ASSERT_TRUE(LookupLine(d, 0x140002011, a)) << c.name;
        EXPECT_EQ(a.line, c.paddingLine) << c.name;
    }
}

// mingw's objcopy --compress-debug-sections: .zdebug_* sections, their
// streams followed by the zeros that pad them to the file alignment.
TEST(Pe, CompressedSectionsDecodeToThePlainOnes)
{
    const std::string exe = LINEINFO_PE_FIXTURE;
    if (exe.empty())
        GTEST_SKIP() << "no PE cross compiler";
    std::string zexe = exe;
    // Turns name.exe into name_zdebug.exe.
    zexe.insert(zexe.rfind(".exe"), "_zdebug");
    std::vector<uint8_t> f = ReadWholeFile(exe), g = ReadWholeFile(zexe);
    if (g.empty())
        GTEST_SKIP() << "no PE objcopy";
    DebugImage plain{}, packed{};
    ASSERT_EQ(PeDebugImage(f.data(), f.size(), plain), PeRefusal::None);
    ASSERT_EQ(PeDebugImage(g.data(), g.size(), packed), PeRefusal::None);
    // The padded flag records that zeros may follow the stream, so its end cannot be taken from
    // the section's size.
    ASSERT_TRUE(packed.packed[0].padded);
    std::string nm = LINEINFO_PE_ADDR2LINE;
    nm.replace(nm.rfind("addr2line"), 9, "nm");
    ExpectSameAsPlain(plain, packed, FunctionAddresses(exe, nm));
}

TEST(Pe, DamagedHeadersStayInBounds)
{
    const std::string exe = LINEINFO_PE_FIXTURE;
    if (exe.empty())
        GTEST_SKIP() << "no PE cross compiler";
    std::vector<uint8_t> f = ReadWholeFile(exe);
    ASSERT_GT(f.size(), 1024u);
    // Only the first 1024 bytes are damaged, the part of the file where the headers start.
    DamageHeaders(f, 0, 1024, true);
}

TEST(Pe, RejectsOtherFiles)
{
    DebugImage d{};
    std::vector<uint8_t> elf = ReadWholeFile(FixtureDir + "/g++_dwarf5_O0_pie");
    // An ELF file starts with 0x7f and not "MZ". This half needs no cross compiler, so it runs
    // before the check for the PE fixture.
    EXPECT_EQ(PeDebugImage(elf.data(), elf.size(), d), PeRefusal::NoMzMark);
    const std::string exe = LINEINFO_PE_FIXTURE;
    if (exe.empty())
        return;
    std::vector<uint8_t> f = ReadWholeFile(exe);
    for (size_t n = 0; n <= f.size(); n += 101) {
        // A cut may still be accepted; then its sections must lie in the n bytes offered, though f
        // itself holds more.
        if (PeDebugImage(f.data(), n, d) == PeRefusal::None) {
            EXPECT_TRUE(AllInside(d, f, n)) << n;
            LineAnswer a{};
            LookupLine(d, d.anchor + 0x1001, a);
        }
    }
}

}  // namespace
