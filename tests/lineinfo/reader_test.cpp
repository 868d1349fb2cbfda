// The DWARF reader on hand-made sections: each case builds a line program
// and compile units around one fact and checks the answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dwarfbuilder.h"
#include "lineinfo/dwarfcodes.h"
#include "testsupport.h"

using namespace dw;

namespace {

// Sections of one hand-made image; Image() points a DebugImage at them.
struct Sections {
    Bytes line, info, abbrev, str, str_offsets, addr, rnglists, ranges;
    DebugImage Image() const {
        DebugImage d{};
        d.line = line.span();
        d.info = info.span();
        d.abbrev = abbrev.span();
        d.str = str.span();
        d.str_offsets = str_offsets.span();
        d.addr = addr.span();
        d.rnglists = rnglists.span();
        d.ranges = ranges.span();
        return d;
    }
};

LineAnswer Ask(const Sections& s, uint64_t address, bool expect_ok = true) {
    LineAnswer a{};
    DebugImage d = s.Image();
    EXPECT_EQ(LookupLine(d, address, a), expect_ok);
    EXPECT_EQ(a.routine.text[a.routine.len], 0);
    EXPECT_EQ(a.source.text[a.source.len], 0);
    return a;
}

// Code at 0x1000..0x1100: lines 10 @0x1000, 11 @0x1010, 12 @0x1020.
LineLayout MainFiles(uint16_t version) {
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

void MainRows(Bytes& program, uint64_t file) {
    Sequence(program, {{0x1000, 10}, {0x1010, 11}, {0x1020, 12}}, 0x1100, file);
}

// Sections whose line table holds MainRows for file 0 in the MainFiles
// layout of version.
Sections MainLineTable(uint16_t version) {
    Sections s;
    Bytes program;
    MainRows(program, 0);
    s.line = LineUnit(MainFiles(version), program);
    return s;
}

// A unit with one subprogram "alpha" at [0x1000, 0x1100), high_pc as size.
void OneFunctionUnit(Sections& s, uint16_t version) {
    AbbrevDecl(s.abbrev, 1, kTagCompileUnit, true,
               {{kAtStmtList, kFormSecOffset}, {kAtLowPc, kFormAddr}, {kAtHighPc, kFormData8}});
    AbbrevDecl(s.abbrev, 2, kTagSubprogram, false,
               {{kAtName, kFormString}, {kAtLowPc, kFormAddr}, {kAtHighPc, kFormData4}});
    AbbrevEnd(s.abbrev);
    size_t u = BeginUnit(s.info, version, 0);
    s.info.uleb(1).u32(0).u64(0x1000).u64(0x100);
    s.info.uleb(2).str("alpha").u64(0x1000).u32(0x100);
    s.info.uleb(0);
    EndUnit(s.info, u);
}

struct RowCase {
    uint16_t version;
    uint64_t file;
    uint64_t address;
    int line;
    const char* source;
};

// "v5_file1_at_1015": version, file index and address, unique in the table.
std::string RowName(const RowCase& c) {
    char name[64];
    std::snprintf(name, sizeof name, "v%u_file%llu_at_%llx", unsigned{c.version},
                  static_cast<unsigned long long>(c.file), static_cast<unsigned long long>(c.address));
    return name;
}

void PrintTo(const RowCase& c, std::ostream* os) { *os << RowName(c); }

class RowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowTest, PicksRowBeforeReturnAddress) {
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
        RowCase{3, 2, 0x1025, 12, "solver/second.cpp"},
        RowCase{2, 2, 0x1025, 12, "solver/second.cpp"}),
    [](const ::testing::TestParamInfo<RowCase>& info) { return RowName(info.param); });

// A faulting instruction is looked up where it stands: the row that starts
// at it is its own.
TEST(Reader, InstructionAddressTakesTheRowStartingThere) {
    Sections s = MainLineTable(5);
    OneFunctionUnit(s, 5);
    DebugImage d = s.Image();
    for (auto [address, line] : {std::pair{0x1000, 10}, {0x1010, 11}, {0x100f, 10}, {0x1020, 12}}) {
        LineAnswer a{};
        ASSERT_TRUE(LookupCode(d, address, a));
        EXPECT_EQ(a.line, line) << std::hex << address;
        EXPECT_EQ(Text(a.routine), "alpha");
    }
}

// Version 5 directory 0 is the compilation directory, absolute as most
// compilers write it: it is never put before a name, so the source stays
// relative to where the program was built. Other directories are joined,
// absolute or not; an absolute file name stands alone.
TEST(Reader, AbsoluteDirectoryZeroIsNotJoined) {
    struct Case {
        const char* name;
        uint64_t file;
        const char* source;
    } cases[] = {
        {"file in directory 0", 0, "solver/main.cpp"},
        {"file in an absolute directory 1", 1, "/usr/include/stdint.h"},
        {"absolute file in directory 1", 2, "/abs/root/gen.cpp"},
    };
    for (const Case& c : cases) {
        LineLayout layout;
        layout.dirs = {"/abs/root/build", "/usr/include"};
        layout.files = {{"solver/main.cpp", 0}, {"stdint.h", 1}, {"/abs/root/gen.cpp", 1}};
        Sections s;
        Bytes program;
        MainRows(program, c.file);
        s.line = LineUnit(layout, program);
        OneFunctionUnit(s, 5);
        EXPECT_EQ(Text(Ask(s, 0x1015).source), c.source) << c.name;
    }
}

TEST(Reader, NoLineSectionIsUnusable) {
    Sections s;
    OneFunctionUnit(s, 5);
    LineAnswer a = Ask(s, 0x1010, false);
    EXPECT_EQ(a.line, 0);
}

TEST(Reader, LineProgramAloneStillGivesLine) {
    Sections s = MainLineTable(5);
    LineAnswer a = Ask(s, 0x1018);
    EXPECT_EQ(a.line, 11);
    EXPECT_EQ(Text(a.source), "solver/main.cpp");
    EXPECT_EQ(Text(a.routine), "");
}

// The header fields that are divisors must not be zero: such a unit is
// dropped, and with it the only line program.
TEST(Reader, ZeroDivisorDropsUnit) {
    void (*const edits[])(LineLayout&) = {
        [](LineLayout& l) { l.line_range = 0; },
        [](LineLayout& l) { l.max_ops = 0; },
    };
    for (auto edit : edits) {
        Sections s;
        Bytes program;
        MainRows(program, 0);
        LineLayout layout = MainFiles(5);
        edit(layout);
        s.line = LineUnit(layout, program);
        EXPECT_EQ(Ask(s, 0x1018, false).line, 0);
    }
}

TEST(Reader, UnitLengthPastEndIsUnusable) {
    Sections s = MainLineTable(5);
    s.line.patch32(0, static_cast<uint32_t>(s.line.size()));  // one byte too many
    EXPECT_EQ(Ask(s, 0x1018, false).line, 0);  // the only unit is dropped: unusable
}

TEST(Reader, UnknownVersionUnitIsSkipped) {
    Sections s;
    Bytes program;
    MainRows(program, 0);
    Bytes bad = LineUnit(MainFiles(5), program);
    bad.b[4] = 9;  // version 9
    Bytes good;
    Sequence(good, {{0x2000, 40}, {0x2008, 41}}, 0x2010, 0);
    s.line.raw(bad).raw(LineUnit(MainFiles(5), good));
    EXPECT_EQ(Ask(s, 0x200a).line, 41);
    EXPECT_EQ(Ask(s, 0x1018).line, 0);
}

TEST(Reader, UnknownInfoVersionUnitIsSkipped) {
    Sections s = MainLineTable(5);
    OneFunctionUnit(s, 5);
    Bytes first = s.info;
    first.b[4] = 7;  // version 7
    s.info = first.raw(s.info);
    LineAnswer a = Ask(s, 0x1018);
    EXPECT_EQ(a.line, 11);
    EXPECT_EQ(Text(a.routine), "alpha");
}

TEST(Reader, UnknownOpcodesSkippedByDeclaredLengths) {
    Sections s;
    Bytes p;
    LineLayout layout = MainFiles(5);
    layout.opcode_base = 15;
    layout.extra_opcode_lengths = {2, 0};  // opcode 13: two operands, 14: none
    OpSetAddress(p, 0x1000);
    OpAdvanceLine(p, 9);
    OpCopy(p);
    p.u8(13).uleb(300).uleb(5);           // unknown standard opcode
    p.u8(14);                             // another
    p.u8(0).uleb(4).u8(0x80).u8(1).u16(2);  // unknown extended opcode
    p.u8(5).uleb(7);                      // set column
    p.u8(0).uleb(2).u8(4).u8(3);          // set discriminator
    OpAdvancePc(p, 0x10);
    OpAdvanceLine(p, 1);
    OpCopy(p);
    OpAdvancePc(p, 0x10);
    OpEndSequence(p);
    s.line = LineUnit(layout, p);
    EXPECT_EQ(Ask(s, 0x1008).line, 10);
    EXPECT_EQ(Ask(s, 0x1018).line, 11);
}

TEST(Reader, SpecialAndConstAddOpcodes) {
    Sections s;
    Bytes p;
    LineLayout layout = MainFiles(5);
    layout.min_inst = 2;
    OpSetAddress(p, 0x1000);
    OpCopy(p);                         // 0x1000 line 1
    // special: address += 2*(adj/14), line += -5 + adj%14; adj = 3*14 + 7 -> +6 bytes, +2 lines
    p.u8(static_cast<uint8_t>(13 + 3 * 14 + 7));
    p.u8(8);                           // const_add_pc: (255-13)/14 = 17 ops = 34 bytes
    p.u8(9).u16(4);                    // fixed_advance_pc: 4 bytes
    p.u8(static_cast<uint8_t>(13 + 5)); // special: +0 bytes, line += 0
    OpAdvancePc(p, 8);
    OpEndSequence(p);
    s.line = LineUnit(layout, p);
    EXPECT_EQ(Ask(s, 0x1006).line, 1);
    EXPECT_EQ(Ask(s, 0x1007).line, 3);
    EXPECT_EQ(Ask(s, 0x1006 + 34 + 4 + 1).line, 3);
    EXPECT_EQ(Ask(s, 0x1006 + 34 + 4 + 16).line, 3);
    EXPECT_EQ(Ask(s, 0x1006 + 34 + 4 + 17).line, 0);
}

TEST(Reader, DroppedSequenceAtZeroIgnored) {
    Sections s;
    Bytes p;
    Sequence(p, {{0, 77}}, 0x5000, 0);  // discarded code, relocated to 0
    MainRows(p, 0);
    s.line = LineUnit(MainFiles(5), p);
    EXPECT_EQ(Ask(s, 0x1018).line, 11);
    EXPECT_EQ(Ask(s, 0x3000).line, 0);
}

// Subprograms at 0 or at a tombstone must not hide the real one.
TEST(Reader, DiscardedSubprogramsIgnored) {
    Sections s = MainLineTable(5);
    AbbrevDecl(s.abbrev, 1, kTagCompileUnit, true,
               {{kAtStmtList, kFormSecOffset}, {kAtLowPc, kFormAddr}, {kAtRanges, kFormSecOffset}});
    AbbrevDecl(s.abbrev, 2, kTagSubprogram, false,
               {{kAtName, kFormString}, {kAtLowPc, kFormAddr}, {kAtHighPc, kFormAddr}});
    AbbrevDecl(s.abbrev, 3, kTagSubprogram, false, {{kAtName, kFormString}, {kAtRanges, kFormSecOffset}});
    AbbrevEnd(s.abbrev);
    // Unit ranges: offset pairs from base 0, one of them at 0 (dropped).
    s.rnglists.u32(0).u16(5).u8(8).u8(0).u32(0);
    size_t unit_list = s.rnglists.size();
    s.rnglists.u8(kRleOffsetPair).uleb(0).uleb(0x4000);
    s.rnglists.u8(kRleOffsetPair).uleb(0x1000).uleb(0x1100).u8(kRleEnd);
    size_t tomb_list = s.rnglists.size();
    s.rnglists.u8(kRleStartLength).u64(~uint64_t{0}).uleb(0x8000);
    s.rnglists.u8(kRleBaseAddress).u64(~uint64_t{0}).u8(kRleOffsetPair).uleb(1).uleb(0x9000);
    s.rnglists.u8(kRleEnd);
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
TEST(Reader, IndexedFormsAndRangeKinds) {
    Sections s = MainLineTable(5);
    AbbrevDecl(s.abbrev, 1, kTagCompileUnit, true,
               {{kAtStmtList, kFormSecOffset}, {kAtLowPc, kFormAddrx}, {kAtRanges, kFormRnglistx},
                {kAtAddrBase, kFormSecOffset}, {kAtStrOffsetsBase, kFormSecOffset},
                {kAtRnglistsBase, kFormSecOffset}});
    AbbrevDecl(s.abbrev, 2, kTagSubprogram, true, {{kAtName, kFormStrx1}, {kAtRanges, kFormRnglistx}});
    AbbrevDecl(s.abbrev, 3, kTagSubprogram, false,
               {{kAtName, kFormStrx2}, {kAtLowPc, kFormAddrx1}, {kAtHighPc, kFormData2}});
    AbbrevEnd(s.abbrev);
    s.str.str("unused").str("alpha").str("beta");
    s.str_offsets.u32(0).u16(5).u16(0).u32(7).u32(13);  // header, then offsets of alpha, beta
    s.addr.u32(0).u16(5).u8(8).u8(0).u64(0x1000).u64(0x1020).u64(0x1080);  // base 8
    // rnglists: header, offset table of 2 entries, then the lists.
    s.rnglists.u32(0).u16(5).u8(8).u8(0).u32(2);
    size_t base = s.rnglists.size();
    s.rnglists.u32(0).u32(0);
    size_t list0 = s.rnglists.size();  // unit: base_addressx 0, offset pair
    s.rnglists.u8(kRleBaseAddressx).uleb(0).u8(kRleOffsetPair).uleb(0).uleb(0x100).u8(kRleEnd);
    size_t list1 = s.rnglists.size();  // alpha: startx_length, startx_endx
    s.rnglists.u8(kRleStartxLength).uleb(0).uleb(0x10);
    s.rnglists.u8(kRleStartxEndx).uleb(1).uleb(2).u8(kRleEnd);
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

// An out-of-line copy names itself through its abstract entry, which names
// itself through the declaration; inlined copies inside do not win; the
// name is cut before ':'.
TEST(Reader, NameThroughOriginAndDeclaration) {
    Sections s = MainLineTable(4);
    AbbrevDecl(s.abbrev, 1, kTagCompileUnit, true,
               {{kAtStmtList, kFormSecOffset}, {kAtLowPc, kFormAddr}, {kAtHighPc, kFormData8}});
    AbbrevDecl(s.abbrev, 2, kTagSubprogram, false, {{kAtName, kFormString}});
    AbbrevDecl(s.abbrev, 3, kTagSubprogram, false, {{kAtDefinitionOf, kFormRef4}});
    AbbrevDecl(s.abbrev, 4, kTagSubprogram, true,
               {{kAtAbstractOrigin, kFormRef4}, {kAtLowPc, kFormAddr}, {kAtHighPc, kFormData8}});
    AbbrevDecl(s.abbrev, 5, kTagInlined, false,
               {{kAtAbstractOrigin, kFormRef4}, {kAtLowPc, kFormAddr}, {kAtHighPc, kFormData8}});
    AbbrevDecl(s.abbrev, 6, kTagSubprogram, false,
               {{kAtName, kFormStrp}, {kAtLowPc, kFormAddr}, {kAtHighPc, kFormData8}});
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

// Version 4 range lists: base selection entries and the -2 tombstone.
TEST(Reader, OldRangeListsWithBaseSelection) {
    Sections s = MainLineTable(4);
    AbbrevDecl(s.abbrev, 1, kTagCompileUnit, true,
               {{kAtStmtList, kFormSecOffset}, {kAtLowPc, kFormAddr}, {kAtRanges, kFormSecOffset}});
    AbbrevDecl(s.abbrev, 2, kTagSubprogram, false, {{kAtName, kFormString}, {kAtRanges, kFormSecOffset}});
    AbbrevEnd(s.abbrev);
    s.ranges.u64(0x1000).u64(0x1100).u64(0).u64(0);  // unit, relative to base 0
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

TEST(Reader, LongNamesCutAt254) {
    Sections s;
    Bytes program;
    MainRows(program, 0);
    LineLayout layout = MainFiles(5);
    layout.dirs[1] = std::string(200, 'd');
    layout.files[1].first = std::string(200, 'f');
    s.line = LineUnit(layout, program);
    AbbrevDecl(s.abbrev, 1, kTagCompileUnit, true,
               {{kAtStmtList, kFormSecOffset}, {kAtLowPc, kFormAddr}, {kAtHighPc, kFormData8}});
    AbbrevDecl(s.abbrev, 2, kTagSubprogram, false,
               {{kAtName, kFormString}, {kAtLowPc, kFormAddr}, {kAtHighPc, kFormData4}});
    AbbrevEnd(s.abbrev);
    size_t u = BeginUnit(s.info, 5, 0);
    s.info.uleb(1).u32(0).u64(0x1000).u64(0x100);
    s.info.uleb(2).str(std::string(300, 'n')).u64(0x1000).u32(0x100);
    s.info.uleb(0);
    EndUnit(s.info, u);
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
TEST(Reader, EmptyFileEntriesEndQuickly) {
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
TEST(Reader, AllFormsAreSkipped) {
    Sections s = MainLineTable(5);
    const uint64_t kAtOther = 0x3b;  // an attribute the reader does not use
    AbbrevDecl(s.abbrev, 1, kTagCompileUnit, true,
               {{kAtStmtList, kFormSecOffset}, {kAtLowPc, kFormAddr}, {kAtHighPc, kFormData8}});
    AbbrevEnd(s.abbrev);
    s.abbrev.b.pop_back();  // reopen the table
    s.abbrev.uleb(2).uleb(kTagSubprogram).u8(0);
    const uint64_t forms[] = {kFormBlock1, kFormBlock2, kFormBlock4, kFormBlock, kFormExprloc,
                              kFormData1, kFormData2, kFormData4, kFormData8, kFormData16,
                              kFormSdata, kFormUdata, kFormFlag, kFormFlagPresent, kFormRef1,
                              kFormRef2, kFormRef4, kFormRef8, kFormRefUdata, kFormRefAddr,
                              kFormRefSig8, kFormString, kFormStrp, kFormLineStrp, kFormStrx,
                              kFormStrx3, kFormAddrx3, kFormAddrx4, kFormLoclistx, kFormSecOffset};
    for (uint64_t f : forms) s.abbrev.uleb(kAtOther).uleb(f);
    s.abbrev.uleb(kAtOther).uleb(kFormImplicitConst).sleb(-42);
    s.abbrev.uleb(kAtOther).uleb(kFormIndirect);
    s.abbrev.uleb(kAtName).uleb(kFormString).uleb(kAtLowPc).uleb(kFormAddr);
    s.abbrev.uleb(kAtHighPc).uleb(kFormUdata).uleb(0).uleb(0);
    AbbrevEnd(s.abbrev);
    size_t u = BeginUnit(s.info, 5, 0);
    s.info.uleb(1).u32(0).u64(0x1000).u64(0x100);
    s.info.uleb(2);
    s.info.u8(2).u16(0xaaaa).u16(3).u8(1).u8(2).u8(3).u32(1).u8(0xff).uleb(2).u16(0xbbbb);
    s.info.uleb(1).u8(7);                                // exprloc
    s.info.u8(1).u16(2).u32(3).u64(4);                   // data1..8
    for (int i = 0; i < 16; ++i) s.info.u8(0xcc);        // data16
    s.info.sleb(-1000).uleb(1000).u8(1);                 // sdata, udata, flag
    s.info.u8(1).u16(2).u32(3).u64(4).uleb(5).u32(6);   // refs
    s.info.u64(0x1234567890).str("skipped").u32(0).u32(0).uleb(3);
    s.info.u8(1).u16(2).u8(0).u16(3).u32(4).uleb(5).u32(6);  // strx3 .. sec_offset
    s.info.uleb(kFormData2).u16(0x5555);                 // indirect
    s.info.str("omega").u64(0x1000).uleb(0x100);
    s.info.uleb(0);
    EndUnit(s.info, u);
    EXPECT_EQ(Text(Ask(s, 0x1018).routine), "omega");
}

// An unknown form makes the unit undecodable but does not stop the line.
TEST(Reader, UnknownFormDropsOnlyTheRoutine) {
    Sections s = MainLineTable(5);
    AbbrevDecl(s.abbrev, 1, kTagCompileUnit, true,
               {{kAtStmtList, kFormSecOffset}, {kAtLowPc, kFormAddr}, {kAtHighPc, kFormData8}});
    AbbrevDecl(s.abbrev, 2, kTagSubprogram, false, {{kAtName, 0x7f}});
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
TEST(Reader, LineTableWithNoReadableProgramIsUnusable) {
    Sections s = MainLineTable(5);
    s.line.b.resize(s.line.size() / 2);
    OneFunctionUnit(s, 5);
    LineAnswer a = Ask(s, 0x1018, false);
    EXPECT_EQ(a.line, 0);
    EXPECT_EQ(Text(a.routine), "");
    EXPECT_EQ(Text(a.source), "");
}

// Code that no line row covers still names its routine.
TEST(Reader, RoutineWithoutLineRow) {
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

TEST(Reader, AddressZeroFindsNothing) {
    Sections s = MainLineTable(5);
    EXPECT_EQ(Ask(s, 0).line, 0);
}

}  // namespace
