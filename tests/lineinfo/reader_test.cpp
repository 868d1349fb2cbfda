// The DWARF reader on hand-made sections: each case builds a line program
// and compile units around one fact and checks the answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dwarfbuilder.h"
#include "lineinfo/dwarf/budget.h"
#include "lineinfo/dwarf/dwarfcodes.h"
#include "lineinfo/dwarf/lineheader.h"
#include "lineinfo/workcounts.h"
#include "oneroutine.h"
#include "testsupport.h"

using namespace dw;

namespace {

// Sections of one hand-made image; Image() points a DebugImage at them.
struct Sections {
    Bytes line, info, abbrev, str, strOffsets, addr, rnglists, ranges;
    DebugImage Image() const
    {
        DebugImage d{};
        d.line = line.span();
        d.info = info.span();
        d.abbrev = abbrev.span();
        d.str = str.span();
        d.strOffsets = strOffsets.span();
        d.addr = addr.span();
        d.rnglists = rnglists.span();
        d.ranges = ranges.span();
        return d;
    }
};

LineAnswer Ask(const Sections& s, uint64_t address, bool expect_ok = true)
{
    LineAnswer a{};
    DebugImage d = s.Image();
    EXPECT_EQ(LookupLine(d, address, a), expect_ok);
    EXPECT_EQ(a.routine.text[a.routine.len], 0);
    EXPECT_EQ(a.source.text[a.source.len], 0);
    return a;
}

// Code at 0x1000..0x1100: lines 10 @0x1000, 11 @0x1010, 12 @0x1020.
LineLayout MainFiles(uint16_t version)
{
    LineLayout layout;
    layout.version = version;
    if (version >= 5) {
        layout.dirs = {"build", "solver", "."};
        layout.files = {{"solver/main.cpp", 0}, {"second.cpp", 1}, {"third.cpp", 2}};
    } else {
        layout.dirs = {"solver", "."};
        layout.files = {{"main.cpp", 0}, {"second.cpp", 1}, {"third.cpp", 2}};
    }
    return layout;
}

void MainRows(Bytes& program, uint64_t file)
{
    Sequence(program, {{0x1000, 10}, {0x1010, 11}, {0x1020, 12}}, 0x1100, file);
}

// Sections whose line table holds MainRows for file 0 in the MainFiles
// layout of version.
Sections MainLineTable(uint16_t version)
{
    Sections s;
    Bytes program;
    MainRows(program, 0);
    s.line = LineUnit(MainFiles(version), program);
    return s;
}

// The unit of the one routine `name` at [0x1000, 0x1100), highPc as size,
// in sections that hold no unit yet; the line table stays the test's own.
void OneFunctionUnit(Sections& s, uint16_t version, const std::string& name = "alpha")
{
    OneRoutineImage m = OneRoutineOf({.version = version, .name = name});
    s.abbrev = m.abbrev;
    s.info = m.info;
}

struct RowCase {
    uint16_t version;
    uint64_t file;
    uint64_t address;
    int line;
    const char* source;
};

// "v5_file1_at_1015": version, file index and address, unique in the table.
std::string RowName(const RowCase& c)
{
    char name[64];
    std::snprintf(name, sizeof name, "v%u_file%llu_at_%llx", unsigned{c.version},
                  static_cast<unsigned long long>(c.file), static_cast<unsigned long long>(c.address));
    return name;
}

void PrintTo(const RowCase& c, std::ostream* os)
{
    *os << RowName(c);
}

class RowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowTest, PicksRowBeforeReturnAddress)
{
    const RowCase& c = GetParam();
    Sections s;
    Bytes program;
    MainRows(program, c.file);
    s.line = LineUnit(MainFiles(c.version), program);
    OneFunctionUnit(s, c.version);
    LineAnswer a = Ask(s, c.address);
    EXPECT_EQ(a.line, c.line);
    EXPECT_EQ(Text(a.source), c.source);
    EXPECT_EQ(Text(a.routine), c.line ? "alpha" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowTest,
    ::testing::Values(
        // A row starting exactly at the address belongs to the next call.
        RowCase{5, 0, 0x1010, 10, "solver/main.cpp"}, RowCase{5, 0, 0x1011, 11, "solver/main.cpp"},
        RowCase{5, 0, 0x1001, 10, "solver/main.cpp"}, RowCase{5, 0, 0x1100, 12, "solver/main.cpp"},
        RowCase{5, 0, 0x1000, 0, ""}, RowCase{5, 0, 0x1101, 0, ""},
        // Version 5: directory 1 is joined, "." is dropped, file 0 is valid.
        RowCase{5, 1, 0x1015, 11, "solver/second.cpp"}, RowCase{5, 2, 0x1015, 11, "third.cpp"},
        RowCase{5, 7, 0x1015, 11, ""},
        // Version 4: files count from 1, directory 0 is the compilation dir.
        RowCase{4, 1, 0x1015, 11, "main.cpp"}, RowCase{4, 2, 0x1015, 11, "solver/second.cpp"},
        RowCase{4, 3, 0x1015, 11, "third.cpp"}, RowCase{4, 0, 0x1015, 11, ""},
        RowCase{3, 2, 0x1025, 12, "solver/second.cpp"}, RowCase{2, 2, 0x1025, 12, "solver/second.cpp"}),
    [](const ::testing::TestParamInfo<RowCase>& i) { return RowName(i.param); });

// A faulting instruction is looked up where it stands: the row that starts
// at it is its own.
TEST(Reader, InstructionAddressTakesTheRowStartingThere)
{
    Sections s = MainLineTable(5);
    OneFunctionUnit(s, 5);
    DebugImage d = s.Image();
    for (auto [address, line] : {std::pair{uint64_t{0x1000}, 10}, {0x1010, 11}, {0x100f, 10}, {0x1020, 12}}) {
        LineAnswer a{};
        ASSERT_TRUE(LookupCode(d, address, a));
        EXPECT_EQ(a.line, line) << std::hex << address;
        EXPECT_EQ(Text(a.routine), "alpha");
    }
}

// Version 5 directory 0 is the compilation directory, absolute as most
// compilers write it: it is never put before a name, so the source stays
// relative to where the program was built. Other directories are joined,
// absolute or not, with one "/" between even when the directory ends in
// one (a -ffile-prefix-map=...=src/ build); an absolute file name stands
// alone, and so does a name whose directory index is past the list.
TEST(Reader, AbsoluteDirectoryZeroIsNotJoined)
{
    struct Case {
        const char* name;
        uint64_t file;
        const char* source;
    } cases[] = {
        {"file in directory 0", 0, "solver/main.cpp"},
        {"file in an absolute directory 1", 1, "/usr/include/stdint.h"},
        {"absolute file in directory 1", 2, "/abs/root/gen.cpp"},
        {"file in a directory ending in /", 3, "src/x.cpp"},
        {"directory index one past the list", 4, "y.cpp"},
    };
    for (const Case& c : cases) {
        LineLayout layout;
        layout.dirs = {"/abs/root/build", "/usr/include", "src/"};
        layout.files = {
            {"solver/main.cpp", 0}, {"stdint.h", 1}, {"/abs/root/gen.cpp", 1}, {"x.cpp", 2}, {"y.cpp", 3}};
        Sections s;
        Bytes program;
        MainRows(program, c.file);
        s.line = LineUnit(layout, program);
        OneFunctionUnit(s, 5);
        EXPECT_EQ(Text(Ask(s, 0x1015).source), c.source) << c.name;
    }
}

TEST(Reader, NoLineSectionIsUnusable)
{
    Sections s;
    OneFunctionUnit(s, 5);
    LineAnswer a = Ask(s, 0x1010, false);
    EXPECT_EQ(a.line, 0);
}

TEST(Reader, LineProgramAloneStillGivesLine)
{
    Sections s = MainLineTable(5);
    LineAnswer a = Ask(s, 0x1018);
    EXPECT_EQ(a.line, 11);
    EXPECT_EQ(Text(a.source), "solver/main.cpp");
    EXPECT_EQ(Text(a.routine), "");
}

LineRefusal LineHeaderAt(const Bytes& line, uint64_t offset)
{
    LineHeader h{};
    uint64_t next = 0;
    return ReadLineHeader(line.span(), offset, h, next);
}

UnitRefusal UnitHeaderAt(const Bytes& info, uint64_t offset)
{
    DebugImage d{};
    d.info = info.span();
    Unit u{};
    uint64_t next = 0;
    return ReadUnitHeader(d, offset, u, next);
}

// The header fields that are divisors must not be zero: such a unit is
// dropped, and with it the only line program.
TEST(Reader, ZeroDivisorDropsUnit)
{
    struct {
        void (*edit)(LineLayout&);
        LineRefusal why;
    } cases[] = {
        {[](LineLayout& l) { l.lineRange = 0; }, LineRefusal::ZeroLineRange},
        {[](LineLayout& l) { l.maxOps = 0; }, LineRefusal::ZeroMaxOps},
    };
    for (const auto& c : cases) {
        Sections s;
        Bytes program;
        MainRows(program, 0);
        LineLayout layout = MainFiles(5);
        c.edit(layout);
        s.line = LineUnit(layout, program);
        EXPECT_EQ(LineHeaderAt(s.line, 0), c.why);
        EXPECT_EQ(Ask(s, 0x1018, false).line, 0);
    }
}

TEST(Reader, UnitLengthPastEndIsUnusable)
{
    Sections s = MainLineTable(5);
    s.line.patch32(0, static_cast<uint32_t>(s.line.size()));  // one byte too many
    EXPECT_EQ(LineHeaderAt(s.line, 0), LineRefusal::LengthPastEnd);
    EXPECT_EQ(Ask(s, 0x1018, false).line, 0);  // the only unit is dropped: unusable
}

TEST(Reader, UnknownVersionUnitIsSkipped)
{
    Sections s;
    Bytes program;
    MainRows(program, 0);
    Bytes bad = LineUnit(MainFiles(5), program);
    bad.b[4] = 9;  // version 9
    Bytes good;
    Sequence(good, {{0x2000, 40}, {0x2008, 41}}, 0x2010, 0);
    s.line.raw(bad).raw(LineUnit(MainFiles(5), good));
    EXPECT_EQ(LineHeaderAt(s.line, 0), LineRefusal::UnknownVersion);
    EXPECT_EQ(LineHeaderAt(s.line, bad.size()), LineRefusal::None);
    EXPECT_EQ(Ask(s, 0x200a).line, 41);
    EXPECT_EQ(Ask(s, 0x1018).line, 0);
}

TEST(Reader, UnknownInfoVersionUnitIsSkipped)
{
    Sections s = MainLineTable(5);
    OneFunctionUnit(s, 5);
    Bytes first = s.info;
    first.b[4] = 7;  // version 7
    s.info = first.raw(s.info);
    EXPECT_EQ(UnitHeaderAt(s.info, 0), UnitRefusal::UnknownVersion);
    EXPECT_EQ(UnitHeaderAt(s.info, s.info.size() / 2), UnitRefusal::None);
    LineAnswer a = Ask(s, 0x1018);
    EXPECT_EQ(a.line, 11);
    EXPECT_EQ(Text(a.routine), "alpha");
}

// A unit whose length leaves no room for a header cannot be a real one, and
// neither can what follows it: such a unit, a run of zeros most of all, ends
// the walk over its section instead of being stepped through four bytes at
// a time for every line.
struct WalkCase {
    const char* name;
    Bytes Sections::*section;     // .debug_info or .debug_line
    std::vector<uint8_t> before;  // bytes put before the section's one unit
    size_t zerosAfter;
    bool units;  // keep the compile unit (it covers the address 0x1018)
    uint64_t address;
    bool ok;
    const char* routine;
    int line;
};

void PrintTo(const WalkCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShortUnitTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ShortUnitTest, EndsTheWalk)
{
    const WalkCase& c = GetParam();
    Sections s;
    Bytes program;
    MainRows(program, 0);
    s.line = LineUnit(MainFiles(5), program);
    OneFunctionUnit(s, 5);
    if (!c.units)
        s.info = Bytes{};
    Bytes& b = s.*c.section;
    b.b.insert(b.b.begin(), c.before.begin(), c.before.end());
    b.b.insert(b.b.end(), c.zerosAfter, 0);
    // The short unit, first or after the one unit, is too short for a header.
    uint64_t at = c.zerosAfter != 0 ? b.size() - c.zerosAfter : 0;
    if (c.section == &Sections::info)
        EXPECT_EQ(UnitHeaderAt(b, at), UnitRefusal::TooShortForHeader);
    else
        EXPECT_EQ(LineHeaderAt(b, at), LineRefusal::TooShortForHeader);
    uint64_t headers = HeadersRead();
    LineAnswer a = Ask(s, c.address, c.ok);
    EXPECT_LE(HeadersRead() - headers, 16u);
    EXPECT_EQ(Text(a.routine), c.routine);
    EXPECT_EQ(a.line, c.line);
}

constexpr size_t ZeroRegion = 1 << 20;
const std::vector<uint8_t> Zeros(ZeroRegion, 0);

INSTANTIATE_TEST_SUITE_P(
    Walks, ShortUnitTest,
    ::testing::Values(
        // The unit entries are not read past the short unit; the line
        // programs still give the line.
        WalkCase{"info_zero_length_unit_first", &Sections::info, {0, 0, 0, 0}, 0, true, 0x1018, true, "", 11},
        WalkCase{"info_zero_region_first", &Sections::info, Zeros, 0, true, 0x1018, true, "", 11},
        WalkCase{"info_zero_region_last", &Sections::info, {}, ZeroRegion, true, 0x3000, true, "", 0},
        // Length 2: the version, and no room for the rest.
        WalkCase{
            "info_unit_of_two_bytes_first", &Sections::info, {2, 0, 0, 0, 5, 0}, 0, true, 0x1018, true, "", 11},
        // A line table whose first program is short has no program to read.
        WalkCase{
            "line_zero_length_program_first", &Sections::line, {0, 0, 0, 0}, 0, true, 0x1018, false, "", 0},
        WalkCase{"line_program_of_six_bytes_first",
                 &Sections::line,
                 {6, 0, 0, 0, 4, 0, 0, 0, 0, 0},
                 0,
                 true,
                 0x1018,
                 false,
                 "",
                 0},
        WalkCase{"line_zero_region_last", &Sections::line, {}, ZeroRegion, false, 0x3000, true, "", 0}),
    [](const ::testing::TestParamInfo<WalkCase>& i) { return std::string(i.param.name); });

TEST(Reader, UnknownOpcodesSkippedByDeclaredLengths)
{
    Sections s;
    Bytes p;
    LineLayout layout = MainFiles(5);
    layout.opcodeBase = 15;
    layout.extra_opcode_lengths = {2, 0};  // opcode 13: two operands, 14: none
    OpSetAddress(p, 0x1000);
    OpAdvanceLine(p, 9);
    OpCopy(p);
    p.u8(13).uleb(300).uleb(5);             // unknown standard opcode
    p.u8(14);                               // another
    p.u8(0).uleb(4).u8(0x80).u8(1).u16(2);  // unknown extended opcode
    p.u8(5).uleb(7);                        // set column
    p.u8(0).uleb(2).u8(4).u8(3);            // set discriminator
    OpAdvancePc(p, 0x10);
    OpAdvanceLine(p, 1);
    OpCopy(p);
    OpAdvancePc(p, 0x10);
    OpEndSequence(p);
    s.line = LineUnit(layout, p);
    EXPECT_EQ(Ask(s, 0x1008).line, 10);
    EXPECT_EQ(Ask(s, 0x1018).line, 11);
}

TEST(Reader, SpecialAndConstAddOpcodes)
{
    Sections s;
    Bytes p;
    LineLayout layout = MainFiles(5);
    layout.min_inst = 2;
    OpSetAddress(p, 0x1000);
    OpCopy(p);  // 0x1000 line 1
    // special: address += 2*(adj/14), line += -5 + adj%14; adj = 3*14 + 7 -> +6 bytes, +2 lines
    p.u8(static_cast<uint8_t>(13 + 3 * 14 + 7));
    p.u8(8);                             // const_add_pc: (255-13)/14 = 17 ops = 34 bytes
    p.u8(9).u16(4);                      // fixed_advance_pc: 4 bytes
    p.u8(static_cast<uint8_t>(13 + 5));  // special: +0 bytes, line += 0
    OpAdvancePc(p, 8);
    OpEndSequence(p);
    s.line = LineUnit(layout, p);
    EXPECT_EQ(Ask(s, 0x1006).line, 1);
    EXPECT_EQ(Ask(s, 0x1007).line, 3);
    EXPECT_EQ(Ask(s, 0x1006 + 34 + 4 + 1).line, 3);
    EXPECT_EQ(Ask(s, 0x1006 + 34 + 4 + 16).line, 3);
    EXPECT_EQ(Ask(s, 0x1006 + 34 + 4 + 17).line, 0);
}

TEST(Reader, DroppedSequenceAtZeroIgnored)
{
    Sections s;
    Bytes p;
    Sequence(p, {{0, 77}}, 0x5000, 0);  // discarded code, relocated to 0
    MainRows(p, 0);
    s.line = LineUnit(MainFiles(5), p);
    EXPECT_EQ(Ask(s, 0x1018).line, 11);
    EXPECT_EQ(Ask(s, 0x3000).line, 0);
}

// Subprograms at 0 or at a tombstone must not hide the real one.
TEST(Reader, DiscardedSubprogramsIgnored)
{
    Sections s = MainLineTable(5);
    AbbrevDecl(s.abbrev, 1, TagCompileUnit, true,
               {{AtStmtList, FormSecOffset}, {AtLowPc, FormAddr}, {AtRanges, FormSecOffset}});
    AbbrevDecl(s.abbrev, 2, TagSubprogram, false,
               {{AtName, FormString}, {AtLowPc, FormAddr}, {AtHighPc, FormAddr}});
    AbbrevDecl(s.abbrev, 3, TagSubprogram, false, {{AtName, FormString}, {AtRanges, FormSecOffset}});
    AbbrevEnd(s.abbrev);
    // Unit ranges: offset pairs from base 0, one of them at 0 (dropped).
    s.rnglists.u32(0).u16(5).u8(8).u8(0).u32(0);
    size_t unit_list = s.rnglists.size();
    s.rnglists.u8(RleOffsetPair).uleb(0).uleb(0x4000);
    s.rnglists.u8(RleOffsetPair).uleb(0x1000).uleb(0x1100).u8(RleEnd);
    size_t tomb_list = s.rnglists.size();
    s.rnglists.u8(RleStartLength).u64(~uint64_t{0}).uleb(0x8000);
    s.rnglists.u8(RleBaseAddress).u64(~uint64_t{0}).u8(RleOffsetPair).uleb(1).uleb(0x9000);
    s.rnglists.u8(RleEnd);
    s.rnglists.patch32(0, static_cast<uint32_t>(s.rnglists.size() - 4));
    size_t u = BeginUnit(s.info, 5, 0);
    s.info.uleb(1).u32(0).u64(0).u32(static_cast<uint32_t>(unit_list));
    s.info.uleb(2).str("dropped").u64(0).u64(0x2000);
    s.info.uleb(2).str("tombstone").u64(~uint64_t{0}).u64(0x2000);
    s.info.uleb(3).str("tombstone_list").u32(static_cast<uint32_t>(tomb_list));
    s.info.uleb(2).str("alpha").u64(0x1000).u64(0x1100);
    s.info.uleb(0);
    EndUnit(s.info, u);
    LineAnswer a = Ask(s, 0x1018);
    EXPECT_EQ(Text(a.routine), "alpha");
    EXPECT_EQ(a.line, 11);
}

// Version 5 indexed forms: addrx, strx, rnglistx with their bases, and the
// range list kinds that use the address table.
TEST(Reader, IndexedFormsAndRangeKinds)
{
    Sections s = MainLineTable(5);
    AbbrevDecl(s.abbrev, 1, TagCompileUnit, true,
               {{AtStmtList, FormSecOffset},
                {AtLowPc, FormAddrx},
                {AtRanges, FormRnglistx},
                {AtAddrBase, FormSecOffset},
                {AtStrOffsetsBase, FormSecOffset},
                {AtRnglistsBase, FormSecOffset}});
    AbbrevDecl(s.abbrev, 2, TagSubprogram, true, {{AtName, FormStrx1}, {AtRanges, FormRnglistx}});
    AbbrevDecl(s.abbrev, 3, TagSubprogram, false,
               {{AtName, FormStrx2}, {AtLowPc, FormAddrx1}, {AtHighPc, FormData2}});
    AbbrevEnd(s.abbrev);
    s.str.str("unused").str("alpha").str("beta");
    s.strOffsets.u32(0).u16(5).u16(0).u32(7).u32(13);  // header, then offsets of alpha, beta
    s.addr.u32(0).u16(5).u8(8).u8(0).u64(0x1000).u64(0x1020).u64(0x1080);  // base 8
    // rnglists: header, offset table of 2 entries, then the lists.
    s.rnglists.u32(0).u16(5).u8(8).u8(0).u32(2);
    size_t base = s.rnglists.size();
    s.rnglists.u32(0).u32(0);
    size_t list0 = s.rnglists.size();  // unit: base_addressx 0, offset pair
    s.rnglists.u8(RleBaseAddressx).uleb(0).u8(RleOffsetPair).uleb(0).uleb(0x100).u8(RleEnd);
    size_t list1 = s.rnglists.size();  // alpha: startx_length, startx_endx
    s.rnglists.u8(RleStartxLength).uleb(0).uleb(0x10);
    s.rnglists.u8(RleStartxEndx).uleb(1).uleb(2).u8(RleEnd);
    s.rnglists.patch32(base, static_cast<uint32_t>(list0 - base));
    s.rnglists.patch32(base + 4, static_cast<uint32_t>(list1 - base));
    s.rnglists.patch32(0, static_cast<uint32_t>(s.rnglists.size() - 4));
    size_t u = BeginUnit(s.info, 5, 0);
    s.info.uleb(1).u32(0).uleb(0).uleb(0).u32(8).u32(8).u32(static_cast<uint32_t>(base));
    s.info.uleb(2).u8(0).uleb(1);
    s.info.uleb(0);
    s.info.uleb(3).u16(1).u8(2).u16(0x20);  // beta at [0x1080, 0x10a0)
    s.info.uleb(0);
    EndUnit(s.info, u);
    EXPECT_EQ(Text(Ask(s, 0x1005).routine), "alpha");
    EXPECT_EQ(Text(Ask(s, 0x1015).routine), "");  // in the unit, in no routine
    EXPECT_EQ(Text(Ask(s, 0x1025).routine), "alpha");
    EXPECT_EQ(Text(Ask(s, 0x1085).routine), "beta");
    EXPECT_EQ(Ask(s, 0x1085).line, 12);
}

// A range list index so large that index times the offset size wraps
// round to a small offset selects no list: 2^62 entries of 4 bytes are not
// entry 0.
TEST(Reader, RnglistxIndexWhoseOffsetWrapsSelectsNoList)
{
    Sections s = MainLineTable(5);
    AbbrevDecl(s.abbrev, 1, TagCompileUnit, true,
               {{AtStmtList, FormSecOffset},
                {AtLowPc, FormAddr},
                {AtHighPc, FormData8},
                {AtRnglistsBase, FormSecOffset}});
    AbbrevDecl(s.abbrev, 2, TagSubprogram, false, {{AtName, FormString}, {AtRanges, FormRnglistx}});
    AbbrevEnd(s.abbrev);
    s.rnglists.u32(0).u16(5).u8(8).u8(0).u32(1);
    const size_t base = s.rnglists.size();
    s.rnglists.u32(4);  // entry 0: the list just after the table
    s.rnglists.u8(RleStartLength).u64(0x1000).uleb(0x40).u8(RleEnd);
    s.rnglists.patch32(0, static_cast<uint32_t>(s.rnglists.size() - 4));
    size_t u = BeginUnit(s.info, 5, 0);
    s.info.uleb(1).u32(0).u64(0x1000).u64(0x100).u32(static_cast<uint32_t>(base));
    s.info.uleb(2).str("wrapped").uleb(uint64_t{1} << 62);
    s.info.uleb(2).str("alpha").uleb(0);
    s.info.uleb(0);
    EndUnit(s.info, u);
    EXPECT_EQ(Text(Ask(s, 0x1011).routine), "alpha");
}

// An out-of-line copy names itself through its abstract entry, which names
// itself through the declaration; inlined copies inside do not win; the
// name is cut before ':'.
TEST(Reader, NameThroughOriginAndDeclaration)
{
    Sections s = MainLineTable(4);
    AbbrevDecl(s.abbrev, 1, TagCompileUnit, true,
               {{AtStmtList, FormSecOffset}, {AtLowPc, FormAddr}, {AtHighPc, FormData8}});
    AbbrevDecl(s.abbrev, 2, TagSubprogram, false, {{AtName, FormString}});
    AbbrevDecl(s.abbrev, 3, TagSubprogram, false, {{AtDefinitionOf, FormRef4}});
    AbbrevDecl(s.abbrev, 4, TagSubprogram, true,
               {{AtAbstractOrigin, FormRef4}, {AtLowPc, FormAddr}, {AtHighPc, FormData8}});
    AbbrevDecl(s.abbrev, 5, TagInlined, false,
               {{AtAbstractOrigin, FormRef4}, {AtLowPc, FormAddr}, {AtHighPc, FormData8}});
    AbbrevDecl(s.abbrev, 6, TagSubprogram, false,
               {{AtName, FormStrp}, {AtLowPc, FormAddr}, {AtHighPc, FormData8}});
    AbbrevEnd(s.abbrev);
    s.str.str("op::erator");
    size_t u = BeginUnit(s.info, 4, 0);
    s.info.uleb(1).u32(0).u64(0x1000).u64(0x100);
    size_t decl = s.info.size() - u;
    s.info.uleb(2).str("declared_name");
    size_t abstract = s.info.size() - u;
    s.info.uleb(3).u32(static_cast<uint32_t>(decl));
    s.info.uleb(4).u32(static_cast<uint32_t>(abstract)).u64(0x1000).u64(0x80);
    s.info.uleb(5).u32(static_cast<uint32_t>(decl)).u64(0x1010).u64(0x10);
    s.info.uleb(0);
    s.info.uleb(6).u32(0).u64(0x1080).u64(0x80);
    s.info.uleb(0);
    EndUnit(s.info, u);
    EXPECT_EQ(Text(Ask(s, 0x1015).routine), "declared_name");
    EXPECT_EQ(Text(Ask(s, 0x1090).routine), "op");
}

// Routines whose entries sit inside another routine's entry, as g++ writes
// a member function of a local class, a lambda's call operator (both in a
// structure inside the enclosing routine) and a nested C function, each with
// code of its own outside the enclosing routine's. With sibling links (g++)
// or without (clang), each address names the routine holding its code.
class NestedRoutineTest : public ::testing::TestWithParam<bool> {};

TEST_P(NestedRoutineTest, NamesTheRoutineHoldingTheCode)
{
    const bool siblings = GetParam();
    Sections s;
    Bytes program;
    MainRows(program, 0);
    s.line = LineUnit(MainFiles(4), program);
    using Attrs = std::vector<std::pair<uint64_t, uint64_t>>;
    Attrs code = {{AtName, FormString}, {AtLowPc, FormAddr}, {AtHighPc, FormData4}};
    Attrs routine = code, type = {{AtName, FormString}};
    if (siblings) {
        routine.push_back({AtSibling, FormRef4});
        type.push_back({AtSibling, FormRef4});
    }
    AbbrevDecl(s.abbrev, 1, TagCompileUnit, true,
               {{AtStmtList, FormSecOffset}, {AtLowPc, FormAddr}, {AtHighPc, FormData8}});
    AbbrevDecl(s.abbrev, 2, TagSubprogram, true, routine);
    AbbrevDecl(s.abbrev, 3, TagStructure, true, type);
    AbbrevDecl(s.abbrev, 4, TagSubprogram, false, code);
    AbbrevDecl(s.abbrev, 5, TagEnumeration, true, type);
    AbbrevDecl(s.abbrev, 6, 0x28, false, {{AtName, FormString}});  // an enumerator
    AbbrevEnd(s.abbrev);
    size_t u = BeginUnit(s.info, 4, 0);
    std::vector<size_t> open;  // where each sibling link waits for its target
    // An entry with children; a routine's code is 0x20 bytes at low.
    auto begin = [&](uint64_t abbrev, const char* name, uint64_t low = 0) {
        s.info.uleb(abbrev).str(name);
        if (abbrev == 2)
            s.info.u64(low).u32(0x20);
        open.push_back(s.info.size());
        if (siblings)
            s.info.u32(0);
    };
    auto end = [&] {
        s.info.uleb(0);
        if (siblings)
            s.info.patch32(open.back(), static_cast<uint32_t>(s.info.size() - u));
        open.pop_back();
    };
    s.info.uleb(1).u32(0).u64(0x1000).u64(0x100);
    begin(2, "outer", 0x1000);
    begin(5, "Colour");
    s.info.uleb(6).str("red");
    end();
    begin(3, "Local");
    s.info.uleb(4).str("member").u64(0x1040).u32(0x20);
    end();
    begin(2, "nested", 0x1060);
    begin(3, "Deeper");
    s.info.uleb(4).str("deep_member").u64(0x1080).u32(0x20);
    end();
    end();
    end();
    s.info.uleb(4).str("after").u64(0x10c0).u32(0x40);
    s.info.uleb(0);
    EndUnit(s.info, u);
    struct {
        uint64_t address;
        const char* routine;
    } cases[] = {{0x1011, "outer"},       {0x1041, "member"}, {0x1061, "nested"},
                 {0x1081, "deep_member"}, {0x10a1, ""},       {0x10c1, "after"}};
    for (const auto& c : cases)
        EXPECT_EQ(Text(Ask(s, c.address).routine), c.routine) << std::hex << c.address;
}

INSTANTIATE_TEST_SUITE_P(Links, NestedRoutineTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "with_sibling_links" : "without_sibling_links");
                         });

// A sibling link that points at the entry's own first child passes over
// nothing: the children are walked as if there were no link. Were the link
// followed, the walk would lose count of its depth at the enumeration's end
// and take the local structure after it for one outside every routine,
// whose children it passes over by their sibling link.
TEST(Reader, SiblingLinkToTheFirstChildIsNotFollowed)
{
    Sections s;
    Bytes program;
    MainRows(program, 0);
    s.line = LineUnit(MainFiles(4), program);
    AbbrevDecl(s.abbrev, 1, TagCompileUnit, true,
               {{AtStmtList, FormSecOffset}, {AtLowPc, FormAddr}, {AtHighPc, FormData8}});
    AbbrevDecl(s.abbrev, 2, TagSubprogram, true,
               {{AtName, FormString}, {AtLowPc, FormAddr}, {AtHighPc, FormData4}});
    AbbrevDecl(s.abbrev, 3, TagEnumeration, true, {{AtName, FormString}, {AtSibling, FormRef4}});
    AbbrevDecl(s.abbrev, 4, 0x28, false, {{AtName, FormString}});  // an enumerator
    AbbrevDecl(s.abbrev, 5, TagStructure, true, {{AtName, FormString}, {AtSibling, FormRef4}});
    AbbrevDecl(s.abbrev, 6, TagSubprogram, false,
               {{AtName, FormString}, {AtLowPc, FormAddr}, {AtHighPc, FormData4}});
    AbbrevEnd(s.abbrev);
    size_t u = BeginUnit(s.info, 4, 0);
    s.info.uleb(1).u32(0).u64(0x1000).u64(0x100);
    s.info.uleb(2).str("outer").u64(0x1000).u32(0x20);
    s.info.uleb(3).str("Colour");
    s.info.u32(static_cast<uint32_t>(s.info.size() + 4 - u));  // its first child, just after the link
    s.info.uleb(4).str("red");
    s.info.uleb(0);
    s.info.uleb(5).str("Local");
    size_t link = s.info.size();
    s.info.u32(0);
    s.info.uleb(6).str("member").u64(0x1040).u32(0x20);
    s.info.uleb(0);
    s.info.patch32(link, static_cast<uint32_t>(s.info.size() - u));
    s.info.uleb(0);
    s.info.uleb(0);
    EndUnit(s.info, u);
    EXPECT_EQ(Text(Ask(s, 0x1011).routine), "outer");
    EXPECT_EQ(Text(Ask(s, 0x1041).routine), "member");
}

// A reference into another unit (refAddr) is as wide as an address in
// version 2 and as wide as a section offset after: a routine names itself
// through its declaration in the first unit.
class RefAddrTest : public ::testing::TestWithParam<uint16_t> {};

TEST_P(RefAddrTest, NamesThroughAnotherUnit)
{
    const uint16_t version = GetParam();
    Sections s;
    Bytes program;
    MainRows(program, 0);
    s.line = LineUnit(MainFiles(version), program);
    AbbrevDecl(s.abbrev, 1, TagCompileUnit, true,
               {{AtStmtList, FormSecOffset}, {AtLowPc, FormAddr}, {AtHighPc, FormData8}});
    AbbrevDecl(s.abbrev, 2, TagSubprogram, false, {{AtName, FormString}});
    AbbrevDecl(s.abbrev, 3, TagSubprogram, false,
               {{AtDefinitionOf, FormRefAddr}, {AtLowPc, FormAddr}, {AtHighPc, FormData8}});
    AbbrevEnd(s.abbrev);
    size_t first = BeginUnit(s.info, version, 0);
    s.info.uleb(1).u32(0).u64(0x2000).u64(0x100);
    size_t declared = s.info.size();
    s.info.uleb(2).str("declared");
    s.info.uleb(0);
    EndUnit(s.info, first);
    size_t second = BeginUnit(s.info, version, 0);
    s.info.uleb(1).u32(0).u64(0x1000).u64(0x100);
    s.info.uleb(3);
    if (version <= 2)
        s.info.u64(declared);
    else
        s.info.u32(declared);
    s.info.u64(0x1000).u64(0x100);
    s.info.uleb(0);
    EndUnit(s.info, second);
    EXPECT_EQ(Text(Ask(s, 0x1018).routine), "declared");
}

INSTANTIATE_TEST_SUITE_P(Versions, RefAddrTest, ::testing::Values(2, 3, 4),
                         [](const ::testing::TestParamInfo<uint16_t>& i) {
                             return "v" + std::to_string(i.param);
                         });

// Two routines side by side, alpha at [0x1000, 0x1010) and beta at
// [0x1010, 0x1100), alpha's entry first: the end of a routine's code is
// exclusive, so the instruction at alpha's end is beta's, whichever way the
// entries give their code.
struct SideBySideCase {
    const char* name;
    uint16_t version;
    // 0: high as an address; 1: high as a size; 2: a range list each.
    int form;
};

void PrintTo(const SideBySideCase& c, std::ostream* os)
{
    *os << c.name;
}

class SideBySideTest : public ::testing::TestWithParam<SideBySideCase> {};

TEST_P(SideBySideTest, InstructionAtARoutinesEndIsTheNextOnes)
{
    const SideBySideCase& c = GetParam();
    Sections s = MainLineTable(c.version);
    AbbrevDecl(s.abbrev, 1, TagCompileUnit, true,
               {{AtStmtList, FormSecOffset}, {AtLowPc, FormAddr}, {AtHighPc, FormData8}});
    if (c.form == 0)
        AbbrevDecl(s.abbrev, 2, TagSubprogram, false,
                   {{AtName, FormString}, {AtLowPc, FormAddr}, {AtHighPc, FormAddr}});
    else if (c.form == 1)
        AbbrevDecl(s.abbrev, 2, TagSubprogram, false,
                   {{AtName, FormString}, {AtLowPc, FormAddr}, {AtHighPc, FormData4}});
    else
        AbbrevDecl(s.abbrev, 2, TagSubprogram, false, {{AtName, FormString}, {AtRanges, FormSecOffset}});
    AbbrevEnd(s.abbrev);
    uint64_t lists[2] = {0, 0};
    if (c.form == 2 && c.version >= 5) {
        s.rnglists.u32(0).u16(5).u8(8).u8(0).u32(0);
        lists[0] = s.rnglists.size();
        s.rnglists.u8(RleStartLength).u64(0x1000).uleb(0x10).u8(RleEnd);
        lists[1] = s.rnglists.size();
        s.rnglists.u8(RleBaseAddress).u64(0x1000).u8(RleOffsetPair).uleb(0x10).uleb(0x100).u8(RleEnd);
        s.rnglists.patch32(0, static_cast<uint32_t>(s.rnglists.size() - 4));
    } else if (c.form == 2) {
        // Relative to the unit's base, 0x1000.
        s.ranges.u64(0).u64(0x10).u64(0).u64(0);
        lists[1] = s.ranges.size();
        s.ranges.u64(0x10).u64(0x100).u64(0).u64(0);
    }
    size_t u = BeginUnit(s.info, c.version, 0);
    s.info.uleb(1).u32(0).u64(0x1000).u64(0x100);
    const char* names[2] = {"alpha", "beta"};
    const uint64_t starts[2] = {0x1000, 0x1010}, ends[2] = {0x1010, 0x1100};
    for (int i = 0; i < 2; i++) {
        s.info.uleb(2).str(names[i]);
        if (c.form == 0)
            s.info.u64(starts[i]).u64(ends[i]);
        else if (c.form == 1)
            s.info.u64(starts[i]).u32(static_cast<uint32_t>(ends[i] - starts[i]));
        else
            s.info.u32(static_cast<uint32_t>(lists[i]));
    }
    s.info.uleb(0);
    EndUnit(s.info, u);
    DebugImage d = s.Image();
    for (auto [address, routine] : {std::pair{uint64_t{0x100f}, "alpha"}, {0x1010, "beta"}, {0x10ff, "beta"}}) {
        LineAnswer a{};
        ASSERT_TRUE(LookupCode(d, address, a));
        EXPECT_EQ(Text(a.routine), routine) << std::hex << address;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SideBySideTest,
    ::testing::Values(SideBySideCase{"v5_high_address", 5, 0}, SideBySideCase{"v5_high_size", 5, 1},
                      SideBySideCase{"v5_range_lists", 5, 2}, SideBySideCase{"v4_high_size", 4, 1},
                      SideBySideCase{"v4_range_lists", 4, 2}),
    [](const ::testing::TestParamInfo<SideBySideCase>& i) { return std::string(i.param.name); });

// Version 4 range lists: base selection entries and the -2 tombstone.
TEST(Reader, OldRangeListsWithBaseSelection)
{
    Sections s = MainLineTable(4);
    AbbrevDecl(s.abbrev, 1, TagCompileUnit, true,
               {{AtStmtList, FormSecOffset}, {AtLowPc, FormAddr}, {AtRanges, FormSecOffset}});
    AbbrevDecl(s.abbrev, 2, TagSubprogram, false, {{AtName, FormString}, {AtRanges, FormSecOffset}});
    AbbrevEnd(s.abbrev);
    s.ranges.u64(0x1000).u64(0x1100).u64(0).u64(0);        // unit, relative to base 0
    s.ranges.u64(~uint64_t{0} - 1).u64(~uint64_t{0} - 1);  // dropped
    s.ranges.u64(~uint64_t{0}).u64(0x1000).u64(0x40).u64(0x60).u64(0).u64(0);
    size_t u = BeginUnit(s.info, 4, 0);
    s.info.uleb(1).u32(0).u64(0).u32(0);
    s.info.uleb(2).str("gamma").u32(32);
    s.info.uleb(0);
    EndUnit(s.info, u);
    EXPECT_EQ(Text(Ask(s, 0x1040).routine), "");
    EXPECT_EQ(Text(Ask(s, 0x1041).routine), "gamma");
    EXPECT_EQ(Text(Ask(s, 0x1060).routine), "gamma");
    EXPECT_EQ(Text(Ask(s, 0x1061).routine), "");
}

// The linker's mark for dropped code, a begin of all-ones minus one, is
// passed over whatever the base: after a base of 0x1000 the pair
// (2^64 - 2, 0x80) would otherwise wrap round to [0xffe, 0x1080).
TEST(Reader, OldRangeListTombstoneAfterANonZeroBase)
{
    Sections s = MainLineTable(4);
    AbbrevDecl(s.abbrev, 1, TagCompileUnit, true,
               {{AtStmtList, FormSecOffset}, {AtLowPc, FormAddr}, {AtRanges, FormSecOffset}});
    AbbrevDecl(s.abbrev, 2, TagSubprogram, false, {{AtName, FormString}, {AtRanges, FormSecOffset}});
    AbbrevEnd(s.abbrev);
    s.ranges.u64(0).u64(0x100).u64(0).u64(0);  // the unit: [0x1000, 0x1100) from its base
    const size_t list = s.ranges.size();
    s.ranges.u64(~uint64_t{0} - 1).u64(0x80);
    s.ranges.u64(0x40).u64(0x60).u64(0).u64(0);
    size_t u = BeginUnit(s.info, 4, 0);
    s.info.uleb(1).u32(0).u64(0x1000).u32(0);
    s.info.uleb(2).str("gamma").u32(static_cast<uint32_t>(list));
    s.info.uleb(0);
    EndUnit(s.info, u);
    EXPECT_EQ(Text(Ask(s, 0x1011).routine), "");
    EXPECT_EQ(Text(Ask(s, 0x1051).routine), "gamma");
}

// A range list's base entry that points at dropped code (address 0, or a
// tombstone) makes the entries after it relative to nothing: they are
// passed over until the next base entry, in both kinds of list.
struct DroppedBaseCase {
    const char* name;
    uint16_t version;
    int base;  // 0: address 0; 1: tombstone; 2: an address-table entry holding 0
};

void PrintTo(const DroppedBaseCase& c, std::ostream* os)
{
    *os << c.name;
}

class DroppedBaseTest : public ::testing::TestWithParam<DroppedBaseCase> {};

TEST_P(DroppedBaseTest, EntriesAfterItAreIgnored)
{
    const DroppedBaseCase& c = GetParam();
    Sections s;
    Bytes program;
    MainRows(program, 0);
    s.line = LineUnit(MainFiles(c.version), program);
    AbbrevDecl(
        s.abbrev, 1, TagCompileUnit, true,
        {{AtStmtList, FormSecOffset}, {AtLowPc, FormAddr}, {AtHighPc, FormData8}, {AtAddrBase, FormSecOffset}});
    AbbrevDecl(s.abbrev, 2, TagSubprogram, false, {{AtName, FormString}, {AtRanges, FormSecOffset}});
    AbbrevEnd(s.abbrev);
    const uint64_t ones = ~uint64_t{0};
    // Taken as a base, address 0 and the tombstone would make the pair after
    // it [0x1000, 0x1040); the next base makes the last pair [0x1080, 0x1100).
    uint64_t list = 0;
    if (c.version >= 5) {
        s.addr.u32(12).u16(5).u8(8).u8(0).u64(0);
        s.rnglists.u32(0).u16(5).u8(8).u8(0).u32(0);
        list = s.rnglists.size();
        if (c.base == 2)
            s.rnglists.u8(RleBaseAddressx).uleb(0);
        else
            s.rnglists.u8(RleBaseAddress).u64(c.base == 0 ? 0 : ones);
        uint64_t skew = c.base == 1 ? 1 : 0;
        s.rnglists.u8(RleOffsetPair).uleb(0x1000 + skew).uleb(0x1040 + skew);
        s.rnglists.u8(RleBaseAddress).u64(0x1000).u8(RleOffsetPair).uleb(0x80).uleb(0x100).u8(RleEnd);
        s.rnglists.patch32(0, static_cast<uint32_t>(s.rnglists.size() - 4));
    } else {
        uint64_t base = c.base == 0 ? 0 : ones - 1;
        uint64_t skew = c.base == 1 ? 2 : 0;
        s.ranges.u64(ones).u64(base).u64(0x1000 + skew).u64(0x1040 + skew);
        s.ranges.u64(ones).u64(0x1000).u64(0x80).u64(0x100).u64(0).u64(0);
    }
    size_t u = BeginUnit(s.info, c.version, 0);
    s.info.uleb(1).u32(0).u64(0x1000).u64(0x100).u32(8);
    s.info.uleb(2).str("gamma").u32(static_cast<uint32_t>(list));
    s.info.uleb(0);
    EndUnit(s.info, u);
    EXPECT_EQ(Text(Ask(s, 0x1011).routine), "");
    EXPECT_EQ(Text(Ask(s, 0x1041).routine), "");
    EXPECT_EQ(Text(Ask(s, 0x1091).routine), "gamma");
}

INSTANTIATE_TEST_SUITE_P(
    Lists, DroppedBaseTest,
    ::testing::Values(DroppedBaseCase{"v5_base_address_0", 5, 0}, DroppedBaseCase{"v5_base_tombstone", 5, 1},
                      DroppedBaseCase{"v5_indexed_base_0", 5, 2}, DroppedBaseCase{"v4_base_address_0", 4, 0},
                      DroppedBaseCase{"v4_base_tombstone", 4, 1}, DroppedBaseCase{"v3_base_address_0", 3, 0}),
    [](const ::testing::TestParamInfo<DroppedBaseCase>& i) { return std::string(i.param.name); });

TEST(Reader, LongNamesCutAt254)
{
    Sections s;
    Bytes program;
    MainRows(program, 0);
    LineLayout layout = MainFiles(5);
    layout.dirs[1] = std::string(200, 'd');
    layout.files[1].first = std::string(200, 'f');
    s.line = LineUnit(layout, program);
    OneFunctionUnit(s, 5, std::string(300, 'n'));
    // Program uses file 0; point it at file 1 through set_file.
    Bytes p;
    MainRows(p, 1);
    s.line = LineUnit(layout, p);
    LineAnswer a = Ask(s, 0x1018);
    EXPECT_EQ(Text(a.routine), std::string(254, 'n'));
    EXPECT_EQ(Text(a.source), std::string(200, 'd') + "/" + std::string(53, 'f'));
}

// File entries that take no bytes, in huge numbers, must not make the
// reader count through them.
TEST(Reader, EmptyFileEntriesEndQuickly)
{
    Sections s;
    LineLayout layout = MainFiles(5);
    layout.bare_dir_count = uint64_t{1} << 62;
    layout.bare_file_count = uint64_t{1} << 62;
    Bytes p;
    MainRows(p, uint64_t{1} << 60);
    s.line = LineUnit(layout, p);
    LineAnswer a = Ask(s, 0x1018);
    EXPECT_EQ(a.line, 11);
    EXPECT_EQ(Text(a.source), "");
}

// Attributes of every kind of form before the ones the reader uses are
// stepped over by their sizes.
TEST(Reader, AllFormsAreSkipped)
{
    Sections s = MainLineTable(5);
    const uint64_t AtOther = 0x3b;  // an attribute the reader does not use
    AbbrevDecl(s.abbrev, 1, TagCompileUnit, true,
               {{AtStmtList, FormSecOffset}, {AtLowPc, FormAddr}, {AtHighPc, FormData8}});
    AbbrevEnd(s.abbrev);
    s.abbrev.b.pop_back();  // reopen the table
    s.abbrev.uleb(2).uleb(TagSubprogram).u8(0);
    const uint64_t forms[] = {FormBlock1,  FormBlock2, FormBlock4, FormBlock,       FormExprloc,
                              FormData1,   FormData2,  FormData4,  FormData8,       FormData16,
                              FormSdata,   FormUdata,  FormFlag,   FormFlagPresent, FormRef1,
                              FormRef2,    FormRef4,   FormRef8,   FormRefUdata,    FormRefAddr,
                              FormRefSig8, FormString, FormStrp,   FormLineStrp,    FormStrx,
                              FormStrx3,   FormAddrx3, FormAddrx4, FormLoclistx,    FormSecOffset};
    for (uint64_t f : forms)
        s.abbrev.uleb(AtOther).uleb(f);
    s.abbrev.uleb(AtOther).uleb(FormImplicitConst).sleb(-42);
    s.abbrev.uleb(AtOther).uleb(FormIndirect);
    s.abbrev.uleb(AtName).uleb(FormString).uleb(AtLowPc).uleb(FormAddr);
    s.abbrev.uleb(AtHighPc).uleb(FormUdata).uleb(0).uleb(0);
    AbbrevEnd(s.abbrev);
    size_t u = BeginUnit(s.info, 5, 0);
    s.info.uleb(1).u32(0).u64(0x1000).u64(0x100);
    s.info.uleb(2);
    s.info.u8(2).u16(0xaaaa).u16(3).u8(1).u8(2).u8(3).u32(1).u8(0xff).uleb(2).u16(0xbbbb);
    s.info.uleb(1).u8(7);               // exprloc
    s.info.u8(1).u16(2).u32(3).u64(4);  // data1..8
    for (int i = 0; i < 16; ++i)
        s.info.u8(0xcc);                               // data16
    s.info.sleb(-1000).uleb(1000).u8(1);               // sdata, udata, flag
    s.info.u8(1).u16(2).u32(3).u64(4).uleb(5).u32(6);  // refs
    s.info.u64(0x1234567890).str("skipped").u32(0).u32(0).uleb(3);
    s.info.u8(1).u16(2).u8(0).u16(3).u32(4).uleb(5).u32(6);  // strx3 .. sec_offset
    s.info.uleb(FormData2).u16(0x5555);                      // indirect
    s.info.str("omega").u64(0x1000).uleb(0x100);
    s.info.uleb(0);
    EndUnit(s.info, u);
    EXPECT_EQ(Text(Ask(s, 0x1018).routine), "omega");
}

// An unknown form makes the unit undecodable but does not stop the line.
TEST(Reader, UnknownFormDropsOnlyTheRoutine)
{
    Sections s = MainLineTable(5);
    AbbrevDecl(s.abbrev, 1, TagCompileUnit, true,
               {{AtStmtList, FormSecOffset}, {AtLowPc, FormAddr}, {AtHighPc, FormData8}});
    AbbrevDecl(s.abbrev, 2, TagSubprogram, false, {{AtName, 0x7f}});
    AbbrevEnd(s.abbrev);
    size_t u = BeginUnit(s.info, 5, 0);
    s.info.uleb(1).u32(0).u64(0x1000).u64(0x100);
    s.info.uleb(2).u8(0);
    s.info.uleb(0);
    EndUnit(s.info, u);
    LineAnswer a = Ask(s, 0x1018);
    EXPECT_EQ(a.line, 11);
    EXPECT_EQ(Text(a.routine), "");
}

// A line table none of whose programs can be read is unusable as a whole,
// even where the unit entries would name the routine.
TEST(Reader, LineTableWithNoReadableProgramIsUnusable)
{
    Sections s = MainLineTable(5);
    s.line.b.resize(s.line.size() / 2);
    OneFunctionUnit(s, 5);
    LineAnswer a = Ask(s, 0x1018, false);
    EXPECT_EQ(a.line, 0);
    EXPECT_EQ(Text(a.routine), "");
    EXPECT_EQ(Text(a.source), "");
}

// Code that no line row covers still names its routine.
TEST(Reader, RoutineWithoutLineRow)
{
    Sections s;
    Bytes program;
    Sequence(program, {{0x2000, 40}}, 0x2010, 0);
    s.line = LineUnit(MainFiles(5), program);
    OneFunctionUnit(s, 5);
    LineAnswer a = Ask(s, 0x1018);
    EXPECT_EQ(a.line, 0);
    EXPECT_EQ(Text(a.routine), "alpha");
    EXPECT_EQ(Text(a.source), "");
}

TEST(Reader, AddressZeroFindsNothing)
{
    Sections s = MainLineTable(5);
    EXPECT_EQ(Ask(s, 0).line, 0);
}

}  // namespace
