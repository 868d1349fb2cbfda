// Reading the debug sections out of ELF and PE files.
#include <gtest/gtest.h>

#include <cstring>

#include "dwarfbuilder.h"
#include "testsupport.h"

namespace {

const std::string kFixtures = LINEINFO_FIXTURE_DIR;

bool Inside(ByteSpan s, const std::vector<uint8_t>& file, size_t size) {
    if (s.size == 0) return true;
    return s.data >= file.data() && s.data + s.size <= file.data() + size;
}

bool AllInside(const DebugImage& d, const std::vector<uint8_t>& file, size_t size) {
    for (ByteSpan s : {d.line, d.line_str, d.info, d.abbrev, d.str, d.str_offsets, d.addr,
                       d.rnglists, d.ranges, d.debuglink})
        if (!Inside(s, file, size)) return false;
    return true;
}

TEST(Elf, FindsSectionsAndEntry) {
    std::vector<uint8_t> f = ReadWholeFile(kFixtures + "/g++_dwarf5_O0_pie");
    ASSERT_GT(f.size(), 64u);
    DebugImage d{};
    ASSERT_TRUE(ElfDebugImage(f.data(), f.size(), d));
    uint64_t entry = 0;
    std::memcpy(&entry, f.data() + 24, 8);
    EXPECT_EQ(d.anchor, entry);
    EXPECT_TRUE(HasLineInfo(d));
    EXPECT_GT(d.info.size, 0u);
    EXPECT_GT(d.abbrev.size, 0u);
    EXPECT_GT(d.line_str.size, 0u);
    EXPECT_EQ(d.debuglink.size, 0u);
}

TEST(Elf, RejectsOtherFiles) {
    std::vector<uint8_t> f = ReadWholeFile(kFixtures + "/g++_dwarf5_O0_pie");
    DebugImage d{};
    EXPECT_FALSE(ElfDebugImage(nullptr, 0, d));
    for (size_t n = 0; n < 64; ++n) EXPECT_FALSE(ElfDebugImage(f.data(), n, d)) << n;
    std::vector<uint8_t> g = f;
    g[4] = 1;  // 32-bit
    EXPECT_FALSE(ElfDebugImage(g.data(), g.size(), d));
    g = f;
    g[5] = 2;  // big-endian
    EXPECT_FALSE(ElfDebugImage(g.data(), g.size(), d));
    g = f;
    g[1] = 'X';
    EXPECT_FALSE(ElfDebugImage(g.data(), g.size(), d));
}

// Any cut of the file either fails or gives sections inside what is left.
TEST(Elf, TruncatedFilesStayInBounds) {
    std::vector<uint8_t> f = ReadWholeFile(kFixtures + "/g++_dwarf5_O0_pie");
    for (size_t n = 0; n <= f.size(); n += 97) {
        DebugImage d{};
        if (ElfDebugImage(f.data(), n, d)) {
            EXPECT_TRUE(AllInside(d, f, n)) << n;
            LineAnswer a{};
            LookupLine(d, d.anchor + 1, a);
        }
    }
}

// Random damage to the headers: sections found must still lie in the file.
void DamageHeaders(const std::vector<uint8_t>& f, size_t from, size_t to, bool pe) {
    uint64_t rng = 99;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> g = f;
        for (int k = 0; k < 1 + round % 5; ++k) {
            rng = rng * 6364136223846793005ull + 1442695040888963407ull;
            size_t at = from + (rng >> 33) % (to - from);
            g[at] = static_cast<uint8_t>(g[at] ^ (rng >> 20));
        }
        DebugImage d{};
        if (pe ? PeDebugImage(g.data(), g.size(), d) : ElfDebugImage(g.data(), g.size(), d)) {
            EXPECT_TRUE(AllInside(d, g, g.size())) << round;
            LineAnswer a{};
            LookupLine(d, d.anchor + 0x1001, a);
        }
    }
}

TEST(Elf, DamagedHeadersStayInBounds) {
    std::vector<uint8_t> f = ReadWholeFile(kFixtures + "/g++_dwarf5_O0_pie");
    ASSERT_GT(f.size(), 4096u);
    uint64_t shoff = 0;
    std::memcpy(&shoff, f.data() + 40, 8);
    ASSERT_LT(shoff, f.size());
    DamageHeaders(f, 0, 64, false);
    DamageHeaders(f, static_cast<size_t>(shoff), f.size(), false);
}

TEST(Elf, CompressedSectionsAreAbsent) {
    std::vector<uint8_t> f = ReadWholeFile(kFixtures + "/g++_dwarf5_O0_pie.compressed");
    ASSERT_FALSE(f.empty());
    DebugImage d{};
    ASSERT_TRUE(ElfDebugImage(f.data(), f.size(), d));
    EXPECT_FALSE(HasLineInfo(d));
    EXPECT_EQ(d.info.size, 0u);
    LineAnswer a{};
    EXPECT_FALSE(LookupLine(d, d.anchor + 1, a));
}

TEST(Pe, ResolvesLikeAddr2line) {
    const std::string exe = LINEINFO_PE_FIXTURE;
    if (exe.empty()) GTEST_SKIP() << "no PE cross compiler";
    std::vector<uint8_t> f = ReadWholeFile(exe);
    ASSERT_FALSE(f.empty());
    DebugImage d{};
    ASSERT_TRUE(ElfDebugImage(f.data(), f.size(), d) == false);
    ASSERT_TRUE(PeDebugImage(f.data(), f.size(), d));
    EXPECT_EQ(d.anchor, 0x140000000u);
    ASSERT_TRUE(HasLineInfo(d));
    std::string nm = LINEINFO_PE_ADDR2LINE;
    nm.replace(nm.rfind("addr2line"), 9, "nm");
    std::vector<FunctionSymbol> fns = FixtureFunctions(exe, "fx_", nm);
    ASSERT_GE(fns.size(), 4u);
    std::vector<uint64_t> returns, before;
    for (const FunctionSymbol& s : fns)
        for (uint64_t a = s.address + 1; a <= s.address + 24; ++a) {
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
        EXPECT_EQ(Text(a.source).rfind("solver/", 0), 0u) << Text(a.source);
    }
}

// A PE32+ image at 0x140000000 with one section, ".debug_line" (a long
// name, from the COFF string table), whose file bytes are `raw` and whose
// VirtualSize is `virtualSize`.
std::vector<uint8_t> TinyPe(const Bytes& raw, uint32_t virtualSize) {
    Bytes f;
    f.u8('M').u8('Z');
    while (f.size() < 0x3c) f.u8(0);
    f.u32(0x40);
    const uint32_t rawAt = 0x200;
    const uint32_t strings = rawAt + static_cast<uint32_t>(raw.size());
    f.u32(0x4550).u16(0x8664).u16(1).u32(0).u32(strings).u32(0).u16(240).u16(0x22);
    size_t optional = f.size();
    f.u16(0x20b);
    while (f.size() < optional + 24) f.u8(0);
    f.u64(0x140000000);
    while (f.size() < optional + 240) f.u8(0);
    f.u8('/').u8('4').u32(0).u16(0);  // name: offset 4 in the string table
    f.u32(virtualSize).u32(0x1000).u32(static_cast<uint32_t>(raw.size())).u32(rawAt);
    f.u32(0).u32(0).u32(0).u32(0);
    while (f.size() < rawAt) f.u8(0);
    f.raw(raw);
    f.u32(4 + 12).str(".debug_line");
    return f.b;
}

// A section's file bytes may run past its VirtualSize, padded to the file
// alignment with whatever the linker left there: only the VirtualSize's
// worth is the section, unless it is 0 or larger than the file bytes.
TEST(Pe, SectionEndsAtItsVirtualSize) {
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
    while (raw.size() % 0x200 != 0) raw.u8(0xcc);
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
        ASSERT_TRUE(PeDebugImage(f.data(), f.size(), d)) << c.name;
        EXPECT_EQ(d.line.size, c.sectionSize) << c.name;
        LineAnswer a{};
        ASSERT_TRUE(LookupLine(d, 0x140001011, a)) << c.name;
        EXPECT_EQ(a.line, 11) << c.name;
        ASSERT_TRUE(LookupLine(d, 0x140002011, a)) << c.name;
        EXPECT_EQ(a.line, c.paddingLine) << c.name;
    }
}

TEST(Pe, DamagedHeadersStayInBounds) {
    const std::string exe = LINEINFO_PE_FIXTURE;
    if (exe.empty()) GTEST_SKIP() << "no PE cross compiler";
    std::vector<uint8_t> f = ReadWholeFile(exe);
    ASSERT_GT(f.size(), 1024u);
    DamageHeaders(f, 0, 1024, true);
}

TEST(Pe, RejectsOtherFiles) {
    DebugImage d{};
    std::vector<uint8_t> elf = ReadWholeFile(kFixtures + "/g++_dwarf5_O0_pie");
    EXPECT_FALSE(PeDebugImage(elf.data(), elf.size(), d));
    const std::string exe = LINEINFO_PE_FIXTURE;
    if (exe.empty()) return;
    std::vector<uint8_t> f = ReadWholeFile(exe);
    for (size_t n = 0; n <= f.size(); n += 101) {
        if (PeDebugImage(f.data(), n, d)) {
            EXPECT_TRUE(AllInside(d, f, n)) << n;
            LineAnswer a{};
            LookupLine(d, d.anchor + 0x1001, a);
        }
    }
}

}  // namespace
