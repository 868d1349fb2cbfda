// Line information whose parts all point at the same abbreviation tables or
// range list: every lookup stays linear in the size of the data, counted in
// bytes of tables and lists stepped over and in abbreviation indexes built.
#include <gtest/gtest.h>

#include "crafted.h"
#include "lineinfo/dwarf/budget.h"
#include "lineinfo/workcounts.h"
#include "oneroutine.h"
#include "testsupport.h"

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
    OneRoutine r{.routineCode = c.code, .otherEntry = c.code + 1};
    for (int i = 0; i < c.before; ++i)
        r.declaredBetween.push_back(c.code + 1 + static_cast<uint64_t>(i));
    OneRoutineImage m = OneRoutineOf(r);
    DebugImage d = m.Image();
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
    OneRoutine r{.name = name, .unitCode = unit, .routineCode = routine};
    for (uint64_t i = 0; i < 20; ++i)
        r.declaredAhead.push_back(100 + i);
    OneRoutineImage m = OneRoutineOf(r);
    image.assign(m.abbrev.b.begin(), m.abbrev.b.end());
    image.insert(image.end(), m.info.b.begin(), m.info.b.end());
    image.insert(image.end(), m.line.b.begin(), m.line.b.end());
    d = DebugImage{};
    d.abbrev = ByteSpan{image.data(), m.abbrev.size()};
    d.info = ByteSpan{image.data() + m.abbrev.size(), m.info.size()};
    d.line = ByteSpan{image.data() + m.abbrev.size() + m.info.size(), m.line.size()};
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

// Units taking their abbreviation tables in turn, one table for all or
// several, as a file whose shared entries were moved into partial units has
// them: each table is indexed once per lookup however many units use it,
// so the budget is not spent on indexing it again, every routine is named
// and the line program gives the line.
struct SharedTablesCase {
    const char* name;
    int tables;
    int units;
};

class SharedTables : public ::testing::TestWithParam<SharedTablesCase> {};

TEST_P(SharedTables, EachTableIsIndexedOncePerLookup)
{
    const SharedTablesCase& c = GetParam();
    CraftedImage m = SharedTablesImage(1 << 20, c.tables, c.units);
    DebugImage d = m.Image();
    for (uint64_t t : m.targets) {
        uint64_t builds = AbbrevIndexBuilds();
        LineAnswer a{};
        ASSERT_TRUE(LookupLine(d, t, a));
        EXPECT_EQ(Text(a.routine), "r") << std::hex << t;
        EXPECT_NE(a.line, 0);
        EXPECT_GE(AbbrevIndexBuilds() - builds, 1u);
        EXPECT_LE(AbbrevIndexBuilds() - builds, static_cast<uint64_t>(c.tables));
        EXPECT_LE(BudgetSpent(), Allowed(d));
    }
}

INSTANTIATE_TEST_SUITE_P(Hostile, SharedTables,
                         ::testing::Values(SharedTablesCase{"OneTableForAll", 1, 4000},
                                           SharedTablesCase{"TwoTablesInTurn", 2, 4000},
                                           SharedTablesCase{"EightTablesInTurn", 8, 1000}),
                         [](const ::testing::TestParamInfo<SharedTablesCase>& i) {
                             return std::string(i.param.name);
                         });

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
