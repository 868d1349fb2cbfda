// Compares the reader with addr2line over every address of the fixture
// programs' own functions, for each compiler, DWARF version, optimisation
// level and link mode.
#include <gtest/gtest.h>

#include <map>

#include "fixture_names.h"
#include "lineinfo/debugfile/debuglink.h"
#include "testsupport.h"

namespace {

struct Mismatch {
    uint64_t address;
    std::string ours, theirs;
};

class OracleTest : public ::testing::TestWithParam<std::string> {};

// The oracle that reads the fixture's machine: another processor's
// fixture names it first.
std::string Addr2lineFor(const std::string& fixture)
{
    struct Oracle {
        const char* prefix;
        const char* addr2line;
    };
    for (const Oracle& o : std::vector<Oracle>{LINEINFO_CROSS_ORACLES})
        if (fixture.rfind(o.prefix, 0) == 0)
            return o.addr2line;
    return LINEINFO_ADDR2LINE;
}

std::string Describe(const LineAnswer& a)
{
    return Text(a.routine) + " " + Text(a.source) + ":" + std::to_string(a.line);
}

TEST_P(OracleTest, AgreesWithAddr2line)
{
    const std::string file = std::string(LINEINFO_FIXTURE_DIR) + "/" + GetParam();
    std::vector<uint8_t> bytes = ReadWholeFile(file);
    ASSERT_FALSE(bytes.empty()) << file;
    DebugImage image{};
    ASSERT_EQ(ElfDebugImage(bytes.data(), bytes.size(), image), ElfRefusal::None);
    ASSERT_TRUE(HasLineInfo(image));

    std::vector<FunctionSymbol> functions = FixtureFunctions(file, "fx_");
    ASSERT_GE(functions.size(), 4u);
    // Return addresses: every address after the start up to the end; the
    // oracle is asked about the byte before each.
    std::vector<uint64_t> returns, before;
    for (const FunctionSymbol& f : functions)
        for (uint64_t a = f.address + 1; a <= f.address + f.size; ++a) {
            returns.push_back(a);
            before.push_back(a - 1);
        }
    std::vector<OracleAnswer> oracle = AskAddr2line(Addr2lineFor(GetParam()), file, before);
    ASSERT_EQ(oracle.size(), returns.size());

    std::vector<Mismatch> bad;
    size_t compared = 0;
    for (size_t i = 0; i < returns.size(); ++i) {
        LineAnswer ours{};
        ASSERT_TRUE(LookupLine(image, returns[i], ours));
        const OracleAnswer& o = oracle[i];
        // The source root is mapped away at build time: every fixture file
        // must read "solver/<name>".
        EXPECT_EQ(Text(ours.source).rfind("solver/", 0), 0u) << Describe(ours);
        if (o.line == 0 || o.outer_function == "??")
            continue;  // the oracle knows nothing
        ++compared;
        bool same = ours.line == o.line && BaseName(Text(ours.source)) == BaseName(o.file) &&
                    Text(ours.routine) == BareName(o.outer_function);
        if (!same)
            bad.push_back(
                {returns[i], Describe(ours), o.outer_function + " " + o.file + ":" + std::to_string(o.line)});
    }
    EXPECT_GT(compared, returns.size() / 2);
    for (size_t i = 0; i < bad.size() && i < 20; ++i)
        ADD_FAILURE() << std::hex << "0x" << bad[i].address << ": ours " << bad[i].ours << " | addr2line "
                      << bad[i].theirs;
    EXPECT_TRUE(bad.empty()) << bad.size() << " of " << compared << " disagree";
}

// Code of main's own lines names its source exactly "solver/main.cpp", or
// "solver/nested.c" in the C fixtures (optimised code may start with inlined
// lines from the header).
TEST_P(OracleTest, MainSourceIsRootRelative)
{
    const std::string mainSource = GetParam().rfind("gcc_", 0) == 0 ? "solver/nested.c" : "solver/main.cpp";
    const std::string file = std::string(LINEINFO_FIXTURE_DIR) + "/" + GetParam();
    std::vector<uint8_t> bytes = ReadWholeFile(file);
    DebugImage image{};
    ASSERT_EQ(ElfDebugImage(bytes.data(), bytes.size(), image), ElfRefusal::None);
    for (const FunctionSymbol& f : FixtureFunctions(file, "fx_")) {
        if (f.name != "main")
            continue;
        int in_main = 0;
        for (uint64_t a = f.address + 1; a <= f.address + f.size; ++a) {
            LineAnswer ans{};
            ASSERT_TRUE(LookupLine(image, a, ans));
            EXPECT_EQ(Text(ans.routine), "main");
            in_main += Text(ans.source) == mainSource && ans.line >= 20;
        }
        EXPECT_GT(in_main, 0);
        return;
    }
    FAIL() << "no main in " << file;
}

// Routines with code of their own whose entries lie inside another
// routine's: a local class's member function, a lambda's call operator and
// a nested C function are each named, whatever the compiler made of the
// enclosing routine.
TEST_P(OracleTest, NestedRoutinesAreNamed)
{
    const std::string file = std::string(LINEINFO_FIXTURE_DIR) + "/" + GetParam();
    std::vector<uint8_t> bytes = ReadWholeFile(file);
    DebugImage image{};
    ASSERT_EQ(ElfDebugImage(bytes.data(), bytes.size(), image), ElfRefusal::None);
    const struct {
        const char* symbol;  // part of the mangled name
        const char* routine;
    } kinds[] = {{"Local6fx_add", "fx_add"}, {"clEi", "operator()"}, {"fx_nested", "fx_nested"}};
    int found = 0;
    for (const FunctionSymbol& f : FixtureFunctions(file, "fx_")) {
        for (const auto& k : kinds) {
            if (f.name.find(k.symbol) == std::string::npos)
                continue;
            ++found;
            LineAnswer ans{};
            ASSERT_TRUE(LookupLine(image, f.address + 1, ans));
            EXPECT_EQ(Text(ans.routine), k.routine) << f.name;
        }
    }
    EXPECT_EQ(found, GetParam().rfind("gcc_", 0) == 0 ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OracleTest,
                         ::testing::ValuesIn(std::vector<std::string>{LINEINFO_FIXTURE_NAMES}),
                         FixtureTestName);
// Each other processor's fixtures, where its tools are found.
const std::vector<std::string> CrossFixtures{LINEINFO_CROSS_FIXTURE_NAMES};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OracleTest);
INSTANTIATE_TEST_SUITE_P(OtherProcessors, OracleTest, ::testing::ValuesIn(CrossFixtures), FixtureTestName);

}  // namespace
