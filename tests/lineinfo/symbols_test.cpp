// The symbol-table reader: where the tables lie (each bad table refused by
// the check it fails), the routine whose symbol holds an address (ELF by
// range, COFF by the nearest symbol in its section), its name as the report
// shows it, and the real tables the image readers find.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dwarfbuilder.h"
#include "lineinfo/image/sections.h"
#include "lineinfo/symbols/symbols.h"
#include "tests/support/bounded.h"
#include "tests/support/tools.h"
#include "testsupport.h"

namespace {

// ---- Where the tables lie ----

const std::vector<uint8_t> Blank(1000, 0);
const ByteSpan BlankFile{Blank.data(), Blank.size()};

struct ElfSectionCase {
    const char* name;
    ElfSectionFacts table;
    bool linked;  // the link names a section
    ElfSectionFacts strings;
    SymbolRefusal why;
};

constexpr ElfSectionFacts GoodTable{ElfSymtabType, 100, 48, 24}, GoodStrings{ElfStrtabType, 200, 50, 0};

const ElfSectionCase ElfSections[] = {
    {"good", GoodTable, true, GoodStrings, SymbolRefusal::None},
    {"table past the end", {ElfSymtabType, 976, 48, 24}, true, GoodStrings, SymbolRefusal::TableOutside},
    {"table offset past the end",
     {ElfSymtabType, 2000, 24, 24},
     true,
     GoodStrings,
     SymbolRefusal::TableOutside},
    {"table of no bytes", {ElfSymtabType, 100, 0, 24}, true, GoodStrings, SymbolRefusal::TableOutside},
    {"entry size 16", {ElfSymtabType, 100, 48, 16}, true, GoodStrings, SymbolRefusal::EntrySizeWrong},
    {"part of an entry", {ElfSymtabType, 100, 50, 24}, true, GoodStrings, SymbolRefusal::EntrySizeWrong},
    {"link to no section", GoodTable, false, GoodStrings, SymbolRefusal::NoStringTable},
    {"link to a section of symbols", GoodTable, true, GoodTable, SymbolRefusal::NoStringTable},
    {"strings past the end", GoodTable, true, {ElfStrtabType, 990, 20, 0}, SymbolRefusal::StringsOutside},
};

TEST(SymbolSections, ElfTablesAreRefusedByTheCheckTheyFail)
{
    for (const ElfSectionCase& c : ElfSections) {
        SCOPED_TRACE(c.name);
        ByteSpan symbols{}, strings{};
        EXPECT_EQ(ElfSymbolSections(BlankFile, c.table, c.linked ? &c.strings : nullptr, symbols, strings),
                  c.why);
        bool good = c.why == SymbolRefusal::None;
        EXPECT_EQ(symbols.data, good ? Blank.data() + c.table.offset : nullptr);
        EXPECT_EQ(symbols.size, good ? c.table.size : 0);
        EXPECT_EQ(strings.data, good ? Blank.data() + c.strings.offset : nullptr);
        EXPECT_EQ(strings.size, good ? c.strings.size : 0);
    }
}

struct CoffSectionCase {
    const char* name;
    uint64_t offset, count;
    int64_t stringSize;  // written after the symbols when >= 0
    SymbolRefusal why;
};

const CoffSectionCase CoffSections[] = {
    {"good", 100, 10, 30, SymbolRefusal::None},
    {"strings of their size field alone", 100, 10, 4, SymbolRefusal::None},
    {"no table", 0, 10, 30, SymbolRefusal::NoTable},
    {"no symbols", 100, 0, 30, SymbolRefusal::NoTable},
    {"symbols past the end", 100, 60, -1, SymbolRefusal::TableOutside},
    {"no room for the strings' size", 818, 10, -1, SymbolRefusal::StringsOutside},  // 2 bytes after them
    {"strings' size below its own field", 100, 10, 3, SymbolRefusal::StringsOutside},
    {"strings past the end", 100, 10, 1000, SymbolRefusal::StringsOutside},
};

TEST(SymbolSections, CoffTablesAreRefusedByTheCheckTheyFail)
{
    for (const CoffSectionCase& c : CoffSections) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = Blank;
        if (c.stringSize >= 0)
            for (int i = 0; i < 4; i++)
                file[c.offset + c.count * 18 + i] = static_cast<uint8_t>(c.stringSize >> (8 * i));
        ByteSpan symbols{}, strings{};
        EXPECT_EQ(CoffSymbolSections(ByteSpan{file.data(), file.size()}, c.offset, c.count, symbols, strings),
                  c.why);
        bool good = c.why == SymbolRefusal::None;
        EXPECT_EQ(symbols.size, good ? c.count * 18 : 0);
        EXPECT_EQ(strings.size, good ? static_cast<size_t>(c.stringSize) : 0);
    }
}

// ---- ELF: the symbol whose range holds the address ----

constexpr uint8_t Local = 0, Global = 1, Weak = 2;
constexpr uint8_t Object = 1, Func = 2, Section = 3, Ifunc = 10;

struct ElfSymbol {
    std::string name;
    uint8_t bind, type;
    uint16_t section;
    uint64_t value, size;
};

struct ElfTable {
    Bytes symbols, strings;
    SymbolTable Table() const { return SymbolTable{SymbolFormat::Elf, symbols.span(), strings.span(), {}, 0}; }
};

// The table of the symbols after the null entry. A name "@N" is the string
// offset N itself.
ElfTable MakeElfTable(const std::vector<ElfSymbol>& symbols)
{
    ElfTable t;
    t.strings.u8(0);
    t.symbols.u64(0).u64(0).u64(0);
    for (const ElfSymbol& s : symbols) {
        uint64_t name = t.strings.size();
        if (s.name[0] == '@')
            name = std::stoull(s.name.substr(1));
        else
            t.strings.str(s.name);
        t.symbols.u32(name).u8(uint64_t{s.bind} << 4 | s.type).u8(0).u16(s.section).u64(s.value).u64(s.size);
    }
    return t;
}

const ElfTable Elf = MakeElfTable({
    {"zero_size", Global, Func, 1, 0x1000, 0},
    {"object", Global, Object, 1, 0x2000, 0x100},
    {"section", Local, Section, 1, 0x2000, 0x100},
    {"undefined", Global, Func, 0, 0x3000, 0x100},
    {"local_first", Local, Func, 1, 0x4000, 0x20},
    {"global_after", Global, Func, 1, 0x4000, 0x20},
    {"weak_later", Weak, Func, 1, 0x4000, 0x20},
    {"weak_first", Weak, Func, 1, 0x5000, 0x10},
    {"global_later", Global, Func, 1, 0x5000, 0x10},
    {"local_a", Local, Func, 1, 0x6000, 0x10},
    {"local_b", Local, Func, 1, 0x6008, 0x10},
    {"resolver", Global, Ifunc, 1, 0x7000, 0x10},
    {"@4000", Global, Func, 1, 0x8000, 0x10},
    {"@0", Global, Func, 1, 0x9000, 0x10},
});

struct AddressCase {
    uint64_t address;
    SymbolRefusal why;
    const char* routine;
};

const AddressCase ElfAddresses[] = {
    {0x1000, SymbolRefusal::NoRoutine, ""},         // size 0: no routine
    {0x2010, SymbolRefusal::NoRoutine, ""},         // an object and a section symbol
    {0x3010, SymbolRefusal::NoRoutine, ""},         // undefined
    {0x4000, SymbolRefusal::None, "global_after"},  // the global before the local
    {0x401f, SymbolRefusal::None, "global_after"},
    {0x4020, SymbolRefusal::NoRoutine, ""},  // value + size is past the routine
    {0x3fff, SymbolRefusal::NoRoutine, ""},
    {0x5008, SymbolRefusal::None, "weak_first"},  // a weak one ranks with a global: the first
    {0x6004, SymbolRefusal::None, "local_a"},
    {0x600c, SymbolRefusal::None, "local_a"},  // both locals: the first
    {0x6010, SymbolRefusal::None, "local_b"},
    {0x7004, SymbolRefusal::None, "resolver"},  // an indirect function is a routine
    {0x8000, SymbolRefusal::NameOutside, ""},
    {0x9000, SymbolRefusal::None, ""},  // the empty name at offset 0
};

TEST(SymbolRoutine, ElfSymbolHoldsTheAddressByItsRange)
{
    SymbolTable t = Elf.Table();
    for (const AddressCase& c : ElfAddresses) {
        SCOPED_TRACE(c.address);
        BoundedString out;
        out.len = 3;
        EXPECT_EQ(FindSymbolRoutine(t, c.address, out), c.why);
        EXPECT_EQ(Str(out), c.routine);
    }
}

TEST(SymbolRoutine, NameRunningToTheTablesEndIsRefused)
{
    // The name's offset is the tail's start: no zero follows it.
    ElfTable t = MakeElfTable({{"@9", Global, Func, 1, 0x1000, 0x10}});
    t.strings.u8('a').u8('b').u8('c').u8(0).u8('x').u8('y').u8('z').u8(0).u8('u').u8('n').u8('e').u8('n').u8(
        'd');
    BoundedString out;  // "unend" at 9, after the null byte and "abc\0xyz\0"
    EXPECT_EQ(FindSymbolRoutine(t.Table(), 0x1000, out), SymbolRefusal::NameNotEnded);
    t.symbols.b[24] = 5;
    EXPECT_EQ(FindSymbolRoutine(t.Table(), 0x1000, out), SymbolRefusal::None);
    EXPECT_EQ(Str(out), "xyz");
}

TEST(SymbolRoutine, NoTableNamesNothing)
{
    BoundedString out;
    EXPECT_EQ(FindSymbolRoutine(SymbolTable{}, 0x1000, out), SymbolRefusal::NoTable);
    EXPECT_EQ(out.len, 0);
}

// ---- COFF: the nearest function symbol within its section ----

constexpr uint64_t ImageBase = 0x140000000;
constexpr uint8_t External = 2, Static = 3;
constexpr uint16_t FunctionType = 0x20;

struct CoffSymbol {
    std::string name;  // longer than 8 bytes: in the string table
    uint32_t value;
    int16_t section;
    uint16_t type;
    uint8_t storage;
    uint8_t aux;  // records after it, each made to look like a function symbol
};

struct CoffTable {
    Bytes symbols, strings, sections;
    SymbolTable Table() const
    {
        return SymbolTable{SymbolFormat::Coff, symbols.span(), strings.span(), sections.span(), ImageBase};
    }
};

CoffTable MakeCoffTable(const std::vector<CoffSymbol>& symbols)
{
    CoffTable t;
    Bytes names;
    auto record = [&](const CoffSymbol& s) {
        if (s.name.size() > 8) {
            t.symbols.u32(0).u32(4 + names.size());
            names.str(s.name);
        } else {
            for (size_t i = 0; i < 8; i++)
                t.symbols.u8(i < s.name.size() ? static_cast<uint8_t>(s.name[i]) : 0);
        }
        t.symbols.u32(s.value).u16(static_cast<uint16_t>(s.section)).u16(s.type).u8(s.storage).u8(s.aux);
    };
    for (const CoffSymbol& s : symbols) {
        record(s);
        for (int i = 0; i < s.aux; i++)  // as a function symbol at the section's start would be
            record(CoffSymbol{"aux", 0, 1, FunctionType, External, 0});
    }
    t.strings.u32(4 + names.size()).raw(names);
    // .text: code at 0x1000, 0x100 bytes; .data: at 0x2000, not code.
    auto section = [&t](const char* name, uint32_t at, uint32_t size, uint32_t flags) {
        for (size_t i = 0; i < 8; i++)
            t.sections.u8(i < std::string(name).size() ? static_cast<uint8_t>(name[i]) : 0);
        t.sections.u32(size).u32(at).u32(0x200).u32(0).u32(0).u32(0).u16(0).u16(0).u32(flags);
    };
    section(".text", 0x1000, 0x100, 0x60000020);
    section(".data", 0x2000, 0x100, 0xC0000040);
    return t;
}

const CoffTable Coff = MakeCoffTable({
    {".text", 0, 1, 0, Static, 1},  // the section's own symbol, with its auxiliary record
    {"alpha", 0x10, 1, FunctionType, External, 0},
    {"beta", 0x40, 1, FunctionType, Static, 0},
    {"beta_ext", 0x40, 1, 0, External, 0},
    {"label", 0x60, 1, 0, Static, 0},
    {"data_fn", 0x0, 2, FunctionType, External, 0},
    {"a_routine_of_a_long_name", 0x80, 1, FunctionType, Static, 0},
    {"absolute", 0x90, -1, FunctionType, External, 0},
});

const AddressCase CoffAddresses[] = {
    {ImageBase + 0x1005, SymbolRefusal::NoRoutine, ""},  // below the first function
    {ImageBase + 0x1010, SymbolRefusal::None, "alpha"},
    {ImageBase + 0x103f, SymbolRefusal::None, "alpha"},
    {ImageBase + 0x1040, SymbolRefusal::None, "beta_ext"},  // the external before the static
    {ImageBase + 0x1070, SymbolRefusal::None, "beta_ext"},  // a static label is no function
    {ImageBase + 0x1080, SymbolRefusal::None, "a_routine_of_a_long_name"},
    {ImageBase + 0x10ff, SymbolRefusal::None, "a_routine_of_a_long_name"},  // absolute symbols are none
    {ImageBase + 0x1100, SymbolRefusal::NoRoutine, ""},                     // the section's end
    {ImageBase + 0x2000, SymbolRefusal::NoRoutine, ""},                     // not a code section
    {0x1010, SymbolRefusal::NoRoutine, ""},                                 // not where the image is linked
};

TEST(SymbolRoutine, CoffSymbolIsTheNearestBelowInItsSection)
{
    SymbolTable t = Coff.Table();
    for (const AddressCase& c : CoffAddresses) {
        SCOPED_TRACE(c.address);
        BoundedString out;
        EXPECT_EQ(FindSymbolRoutine(t, c.address, out), c.why);
        EXPECT_EQ(Str(out), c.routine);
    }
}

TEST(SymbolRoutine, CoffNameOffsetInsideTheSizeFieldIsOutside)
{
    CoffTable t = MakeCoffTable({{"a_routine_of_a_long_name", 0x10, 1, FunctionType, External, 0}});
    BoundedString out;
    t.symbols.b[4] = 2;  // the offset: into the string table's size field
    EXPECT_EQ(FindSymbolRoutine(t.Table(), ImageBase + 0x1010, out), SymbolRefusal::NameOutside);
    t.symbols.b[4] = static_cast<uint8_t>(t.strings.size());
    EXPECT_EQ(FindSymbolRoutine(t.Table(), ImageBase + 0x1010, out), SymbolRefusal::NameOutside);
}

// ---- The name as the report shows it ----

TEST(RoutineName, MangledPlainAndNestedNamesGiveTheirLastPart)
{
    struct Case {
        std::string symbol, shown;
    } cases[] = {
        {"_ZN7program4mainEv", "main"},
        {"_ZL10WalkFramesPv", "WalkFrames"},
        {"_Z11do_callmainPFvvE", "do_callmain"},
        {"_ZN12_GLOBAL__N_18NewEntryERK4Unit", "NewEntry"},
        {"_ZNK3Foo3barEv", "bar"},
        {"_ZL12DecodeStreamPKhmPhmb.part.0", "DecodeStream"},
        {"StartProgram", "StartProgram"},
        {"main", "main"},
        // Kept as they are: a template, a constructor, a local name, a cut
        // length, no name after _Z, a nested name without its end.
        {"_Z3maxIiET_S0_S0_", "_Z3maxIiET_S0_S0_"},
        {"_ZN3FooC2Ev", "_ZN3FooC2Ev"},
        {"_ZZ4mainE1x", "_ZZ4mainE1x"},
        {"_Z99x", "_Z99x"},
        {"_Z", "_Z"},
        {"_ZN3Foo", "_ZN3Foo"},
        {"f\xC3\xA9\x01", "f???"},
        {std::string(300, 'r'), std::string(254, 'r')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        BoundedString out;
        RoutineName(c.symbol.data(), c.symbol.size(), out);
        EXPECT_EQ(Str(out), c.shown);
        EXPECT_EQ(out.text[out.len], 0);
    }
}

// ---- Real tables ----

// The image reader finds the symbol table of a program stripped of its
// debug sections, and of its debug file; the routine of main's addresses is
// main; the layout carries the tables to the file mapped again.
TEST(SymbolRoutine, RealTablesNameMain)
{
    std::vector<std::string> files = {LINEINFO_FIXTURE_DIR "/g++_dwarf5_O0_pie.stripped",
                                      LINEINFO_FIXTURE_DIR "/g++_dwarf5_O0_pie.debug"};
    if (std::string(LINEINFO_PE_FIXTURE).size() != 0)
        files.push_back(LINEINFO_PE_FIXTURE);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        bool pe = file.size() > 4 && file.substr(file.size() - 4) == ".exe";
        std::string nm = pe ? LINEINFO_PE_ADDR2LINE : "nm";
        if (pe)
            nm.replace(nm.rfind("addr2line"), 9, "nm");
        uint64_t main = 0;
        for (const Symbol& s : ReadSymbols(nm, file))
            if (s.name == "main")
                main = s.address;
        ASSERT_NE(main, 0u) << "nm lists no main";
        std::vector<uint8_t> bytes = ReadWholeFile(file);
        DebugImage d{};
        ASSERT_TRUE(pe ? PeDebugImage(bytes.data(), bytes.size(), d) == PeRefusal::None
                       : ElfDebugImage(bytes.data(), bytes.size(), d) == ElfRefusal::None);
        SymbolTable t = SymbolTableOf(d);
        ASSERT_EQ(t.format, pe ? SymbolFormat::Coff : SymbolFormat::Elf);
        BoundedString out;
        EXPECT_EQ(FindSymbolRoutine(t, main, out), SymbolRefusal::None);
        EXPECT_EQ(Str(out), "main");
        std::vector<uint8_t> again = bytes;
        SymbolTable moved = SymbolTableOf(ImageAt(LayoutOf(d, bytes.data()), again.data()));
        EXPECT_EQ(moved.symbols.data, again.data() + (t.symbols.data - bytes.data()));
        EXPECT_EQ(FindSymbolRoutine(moved, main + 1, out), SymbolRefusal::None);
        EXPECT_EQ(Str(out), "main");
    }
}

}  // namespace
