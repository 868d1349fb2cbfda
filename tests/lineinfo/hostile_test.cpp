// Line information whose parts all point at the same abbreviation tables or
// range list: every lookup stays linear in the size of the data, counted in
// bytes of tables and lists stepped over and in abbreviation indexes built.
#include <gtest/gtest.h>

#include "crafted.h"
#include "lineinfo/dwarf/budget.h"
#include "lineinfo/dwarf/dwarfcodes.h"
#include "lineinfo/dwarf/unitheader.h"
#include "lineinfo/workcounts.h"
#include "testsupport.h"

using namespace dw;

namespace {

// What a lookup may spend, plus the one step that may run past it.
uint64_t Allowed(const DebugImage& d)
{
    return BudgetLimit(d) + 64;
}

struct CodeCase {
    const char* name;
    uint64_t code;  // of the routine's declaration
    int before;     // declarations ahead of it in the table
};

void PrintTo(const CodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class AbbrevCodeTest : public ::testing::TestWithParam<CodeCase> {};

// Any code names its declaration, at the head of the table or deep in it.
TEST_P(AbbrevCodeTest, NamesTheRoutine)
{
    const CodeCase& c = GetParam();
    Bytes abbrev, info;
    AbbrevDecl(abbrev, 1, TagCompileUnit, true,
               {{AtStmtList, FormSecOffset}, {AtLowPc, FormAddr}, {AtHighPc, FormData8}});
    for (int i = 0; i < c.before; ++i)
        AbbrevDecl(abbrev, c.code + 1 + static_cast<uint64_t>(i), 0x34, false, {{AtName, FormString}});
    AbbrevDecl(abbrev, c.code, TagSubprogram, false,
               {{AtName, FormString}, {AtLowPc, FormAddr}, {AtHighPc, FormData4}});
    AbbrevEnd(abbrev);
    size_t u = BeginUnit(info, 5, 0);
    info.uleb(1).u32(0).u64(0x1000).u64(0x100);
    info.uleb(c.code + 1).str("other");
    info.uleb(c.code).str("alpha").u64(0x1000).u32(0x100);
    info.uleb(0);
    EndUnit(info, u);
    LineLayout layout;
    layout.dirs = {"build"};
    layout.files = {{"solver/main.cpp", 0}};
    Bytes program;
    Sequence(program, {{0x1000, 10}, {0x1010, 11}}, 0x1100, 0);
    Bytes line = LineUnit(layout, program);
    DebugImage d{};
    d.line = line.span();
    d.info = info.span();
    d.abbrev = abbrev.span();
    LineAnswer a{};
    ASSERT_TRUE(LookupLine(d, 0x1015, a));
    EXPECT_EQ(Text(a.routine), "alpha");
    EXPECT_EQ(a.line, 11);
}

INSTANTIATE_TEST_SUITE_P(Codes, AbbrevCodeTest,
                         ::testing::Values(CodeCase{"code_2", 2, 1}, CodeCase{"code_1023", 1023, 1},
                                           CodeCase{"code_1024", 1024, 1},
                                           CodeCase{"code_1024_deep", 1024, 3000},
                                           CodeCase{"code_2_pow_40_deep", uint64_t{1} << 40, 3000},
                                           CodeCase{"largest_codes", ~uint64_t{0} - 1, 1}),
                         [](const ::testing::TestParamInfo<CodeCase>& i) { return i.param.name; });

// The sections of one unit whose table holds 20 other declarations before
// the unit's and the routine's, with the given codes, so that its entries
// are found through the index; written into `image`, which keeps its place.
void TwoCodeImage(uint64_t unit, uint64_t routine, const char* name, std::vector<uint8_t>& image, DebugImage& d)
{
    Bytes abbrev, info;
    for (uint64_t i = 0; i < 20; ++i)
        AbbrevDecl(abbrev, 100 + i, 0x34, false, {{AtName, FormString}});
    AbbrevDecl(abbrev, unit, TagCompileUnit, true,
               {{AtStmtList, FormSecOffset}, {AtLowPc, FormAddr}, {AtHighPc, FormData8}});
    AbbrevDecl(abbrev, routine, TagSubprogram, false,
               {{AtName, FormString}, {AtLowPc, FormAddr}, {AtHighPc, FormData4}});
    AbbrevEnd(abbrev);
    size_t u = BeginUnit(info, 5, 0);
    info.uleb(unit).u32(0).u64(0x1000).u64(0x100);
    info.uleb(routine).str(name).u64(0x1000).u32(0x100);
    info.uleb(0);
    EndUnit(info, u);
    LineLayout layout;
    layout.dirs = {"build"};
    layout.files = {{"solver/main.cpp", 0}};
    Bytes program;
    Sequence(program, {{0x1000, 10}, {0x1010, 11}}, 0x1100, 0);
    Bytes line = LineUnit(layout, program);
    image.assign(abbrev.b.begin(), abbrev.b.end());
    image.insert(image.end(), info.b.begin(), info.b.end());
    image.insert(image.end(), line.b.begin(), line.b.end());
    d = DebugImage{};
    d.abbrev = ByteSpan{image.data(), abbrev.size()};
    d.info = ByteSpan{image.data() + abbrev.size(), info.size()};
    d.line = ByteSpan{image.data() + abbrev.size() + info.size(), line.size()};
}

// A lookup never takes the index of an earlier one: here the same place
// holds, for the second lookup, a table of the same size whose two codes
// are swapped.
TEST(Hostile, IndexIsNotTakenFromAnEarlierLookup)
{
    std::vector<uint8_t> image;
    image.reserve(4096);
    DebugImage first{}, second{};
    TwoCodeImage(200, 201, "first", image, first);
    LineAnswer a{};
    ASSERT_TRUE(LookupLine(first, 0x1015, a));
    EXPECT_EQ(Text(a.routine), "first");
    const uint8_t* place = image.data();
    TwoCodeImage(201, 200, "secnd", image, second);
    ASSERT_EQ(image.data(), place);
    ASSERT_EQ(second.abbrev.size, first.abbrev.size);
    ASSERT_TRUE(LookupLine(second, 0x1015, a));
    EXPECT_EQ(Text(a.routine), "secnd");
    EXPECT_EQ(a.line, 11);
}

// Units sharing one table of high codes: the table is indexed once per
// lookup, and the routines are named.
TEST(Hostile, SharedTableIsIndexedOnce)
{
    CraftedImage m = SharedTablesImage(1 << 20, 1, 4000);
    DebugImage d = m.Image();
    for (uint64_t t : m.targets) {
        uint64_t builds = AbbrevIndexBuilds();
        LineAnswer a{};
        ASSERT_TRUE(LookupLine(d, t, a));
        EXPECT_EQ(Text(a.routine), "r") << std::hex << t;
        EXPECT_NE(a.line, 0);
        EXPECT_EQ(AbbrevIndexBuilds() - builds, 1u);
        EXPECT_LE(BudgetSpent(), Allowed(d));
    }
}

// Units taking two large tables in turn would rebuild the index for every
// unit; the budget stops that, and the line program still gives the line.
TEST(Hostile, AlternatingTablesStayWithinTheBudget)
{
    CraftedImage m = SharedTablesImage(1 << 20, 2, 4000);
    DebugImage d = m.Image();
    for (uint64_t t : m.targets) {
        uint64_t builds = AbbrevIndexBuilds();
        LineAnswer a{};
        ASSERT_TRUE(LookupLine(d, t, a));
        EXPECT_NE(a.line, 0);
        EXPECT_LE(BudgetSpent(), Allowed(d));
        EXPECT_LT(AbbrevIndexBuilds() - builds, 20u);
    }
}

// Routines all naming one long range list: the list is not walked once per
// routine without end.
TEST(Hostile, SharedRangeListStaysWithinTheBudget)
{
    CraftedImage m = SharedRangesImage(1 << 20);
    DebugImage d = m.Image();
    LineAnswer a{};
    ASSERT_TRUE(LookupLine(d, m.targets[0], a));
    EXPECT_NE(a.line, 0);
    EXPECT_LE(BudgetSpent(), Allowed(d));
}

// As a compiler writes them, the budget is never the limit: every routine
// of a normal image is named.
TEST(Hostile, NormalImageIsNamedThroughout)
{
    CraftedImage m = NormalImage(1 << 20);
    DebugImage d = m.Image();
    for (uint64_t t : m.targets) {
        LineAnswer a{};
        ASSERT_TRUE(LookupLine(d, t, a));
        EXPECT_EQ(Text(a.routine), "r") << std::hex << t;
        EXPECT_LT(BudgetSpent(), d.abbrev.size + 4096);
    }
}

}  // namespace
