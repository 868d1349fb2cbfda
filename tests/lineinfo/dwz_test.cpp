// Files whose shared entries were moved into partial units, each unit
// bringing in the ones it uses by an imported-unit entry: the fixtures run
// through dwz (a copy, in a temporary directory) answer as without, and a
// lookup indexes each abbreviation table once, however many units use it.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <set>

#include "fixture_names.h"
#include "lineinfo/dwarf/abbrev.h"
#include "lineinfo/dwarf/budget.h"
#include "lineinfo/dwarf/dwarfcodes.h"
#include "lineinfo/dwarf/entries.h"
#include "lineinfo/workcounts.h"
#include "tests/support/process.h"
#include "testsupport.h"

namespace {

std::string Describe(const LineAnswer& a)
{
    return Text(a.routine) + " " + Text(a.source) + ":" + std::to_string(a.line);
}

// The units of an image and the tables they use.
struct UnitCensus {
    int units = 0, partial = 0;
    std::set<uint64_t> tables;
};

UnitCensus CensusOf(const DebugImage& d)
{
    UnitCensus c;
    ForgetAbbrevIndex();
    StartBudget(d);
    uint64_t pos = 0;
    while (pos < d.info.size) {
        Unit u{};
        uint64_t next = 0;
        if (ReadUnitHeader(d, pos, u, next) == UnitRefusal::None) {
            c.units++;
            c.tables.insert(u.abbrevOffset);
            ByteReader r = MakeReader(d.info.data, static_cast<size_t>(u.end));
            SeekTo(r, u.firstEntry);
            EntryFacts e{};
            c.partial += ReadEntry(u, r, e) && e.tag == dw::TagPartialUnit;
        }
        if (next <= pos)
            break;
        pos = next;
    }
    return c;
}

// A file and its copy run through dwz, both read.
struct DwzPair {
    TempDir dir;
    std::vector<uint8_t> plain, packed;
    DebugImage before{}, after{};
    std::string refused;  // dwz's own words when it refused the file
};

// Runs dwz over a copy of file; refused is set when dwz gave up.
void RunDwz(const std::string& file, DwzPair& p)
{
    std::string copy = p.dir.File("in"), out = p.dir.File("out");
    std::filesystem::copy_file(file, copy);
    int status = 0;
    std::string said = RunCapture(
        ShellQuote(LINEINFO_DWZ) + " -o " + ShellQuote(out) + " " + ShellQuote(copy) + " 2>&1", &status);
    if (status != 0) {
        p.refused = said.empty() ? "exit status " + std::to_string(status) : said;
        return;
    }
    p.plain = ReadWholeFile(file);
    p.packed = ReadWholeFile(out);
    ASSERT_EQ(ElfDebugImage(p.plain.data(), p.plain.size(), p.before), ElfRefusal::None);
    ASSERT_EQ(ElfDebugImage(p.packed.data(), p.packed.size(), p.after), ElfRefusal::None);
}

class DwzFixture : public ::testing::TestWithParam<std::string> {};

// Every return address in the fixture's functions (those the oracle test
// checks) gets the same routine, source and line from the file after dwz,
// whose units are in part partial units.
TEST_P(DwzFixture, AnswersAsWithout)
{
    if (std::string(LINEINFO_DWZ).empty())
        GTEST_SKIP() << "dwz is not installed";
    const std::string file = std::string(LINEINFO_FIXTURE_DIR) + "/" + GetParam();
    DwzPair p;
    RunDwz(file, p);
    if (!p.refused.empty()) {
        // dwz 0.15 does not read clang's DWARF 5 (its .debug_addr); any other
        // refusal is a fault of the test's setup.
        ASSERT_NE(GetParam().find("clang++_dwarf5"), std::string::npos) << p.refused;
        GTEST_SKIP() << "dwz cannot rewrite this fixture: " << p.refused;
    }
    UnitCensus c = CensusOf(p.after);
    // A file of one unit has nothing to share, and DWARF 2 has no partial
    // units: dwz leaves those units as they are.
    if (CensusOf(p.before).units > 1 && GetParam().find("dwarf2") == std::string::npos)
        EXPECT_GT(c.partial, 0) << "dwz moved no entries into partial units";
    size_t compared = 0;
    for (const FunctionSymbol& f : FixtureFunctions(file, "fx_"))
        for (uint64_t a = f.address + 1; a <= f.address + f.size; ++a) {
            LineAnswer want{}, got{};
            ASSERT_TRUE(LookupLine(p.before, a, want));
            uint64_t builds = AbbrevIndexBuilds();
            ASSERT_TRUE(LookupLine(p.after, a, got));
            EXPECT_LE(AbbrevIndexBuilds() - builds, c.tables.size());
            EXPECT_EQ(Describe(got), Describe(want)) << std::hex << "0x" << a;
            compared += want.routine.len != 0;
        }
    EXPECT_GT(compared, 0u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DwzFixture,
                         ::testing::ValuesIn(std::vector<std::string>{LINEINFO_FIXTURE_NAMES}),
                         FixtureTestName);
#ifdef LINEINFO_AARCH64_FIXTURE_NAMES
INSTANTIATE_TEST_SUITE_P(AArch64, DwzFixture,
                         ::testing::ValuesIn(std::vector<std::string>{LINEINFO_AARCH64_FIXTURE_NAMES}),
                         FixtureTestName);
#endif

// A larger file of many units over a few shared tables (the reader's own
// sources with debug information, as a shared object): after dwz, a lookup
// indexes each table once at most, and names what it named before. The
// index builds per lookup are printed beside the tables and units.
TEST(Dwz, ManyUnitsSharingTablesIndexEachTableOnce)
{
    if (std::string(LINEINFO_DWZ).empty())
        GTEST_SKIP() << "dwz is not installed";
    DwzPair p;
    RunDwz(LINEINFO_DWZ_SAMPLE, p);
    ASSERT_TRUE(p.refused.empty()) << p.refused;
    UnitCensus c = CensusOf(p.after);
    ASSERT_GT(c.partial, 0);
    ASSERT_GT(static_cast<size_t>(c.units), 4 * c.tables.size()) << "the units share too few tables to tell";
    size_t lookups = 0, named = 0, unnamed = 0;
    uint64_t builds = 0, most = 0;
    for (const FunctionSymbol& f : FixtureFunctions(LINEINFO_DWZ_SAMPLE, "", "nm --defined-only")) {
        if (f.size == 0)
            continue;
        LineAnswer want{}, got{};
        ASSERT_TRUE(LookupLine(p.before, f.address + 1, want));
        uint64_t start = AbbrevIndexBuilds();
        ASSERT_TRUE(LookupLine(p.after, f.address + 1, got));
        uint64_t n = AbbrevIndexBuilds() - start;
        builds += n;
        most = std::max(most, n);
        lookups++;
        named += got.routine.len != 0;
        unnamed += want.routine.len != 0 && got.routine.len == 0;
        EXPECT_EQ(Describe(got), Describe(want)) << f.name;
        EXPECT_LE(BudgetSpent(), BudgetLimit(p.after));
    }
    ASSERT_GT(lookups, 50u);
    std::cout << "after dwz: " << c.units << " units (" << c.partial << " partial) over " << c.tables.size()
              << " abbreviation tables; " << lookups << " lookups, index builds per lookup "
              << static_cast<double>(builds) / static_cast<double>(lookups) << " on average, " << most
              << " at most; " << named << " named, " << unnamed << " named only without dwz\n";
    EXPECT_LE(most, c.tables.size());
    EXPECT_EQ(unnamed, 0u);
}

}  // namespace
