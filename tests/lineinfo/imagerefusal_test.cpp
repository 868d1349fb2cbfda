// The ELF and PE image readers and the sections they place: each bad file
// or section is refused by the check it fails, and is good in every other
// respect, so no other check could refuse it first.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dwarfbuilder.h"
#include "lineinfo/image/sections.h"

namespace {

using File = std::vector<uint8_t>;

// The value is copied in the host's byte order, so the edits give little-endian fields only on a
// little-endian host. Nothing checks the range: at + 2 must lie within the file, which matters
// once an edit has shortened it.
void Put16(File& f, size_t at, uint16_t v)
{
    std::memcpy(f.data() + at, &v, 2);
}
void Put32(File& f, size_t at, uint32_t v)
{
    std::memcpy(f.data() + at, &v, 4);
}
void Put64(File& f, size_t at, uint64_t v)
{
    std::memcpy(f.data() + at, &v, 8);
}

// The bytes of a .debug_line section: a line program of one row.
Bytes LineSection()
{
    // One row at 0x401000 and an end at 0x401010 make a small but real unit. The image tests only
    // compare its size with that of the section the reader finds.
    LineLayout layout;
    layout.dirs = {"build"};
    layout.files = {{"solver/main.cpp", 0}};
    Bytes program;
    Sequence(program, {{0x401000, 10}}, 0x401010, 0);
    return LineUnit(layout, program);
}

// ---- ELF ----

// The header fields the cases change, and where section 0 lies.
constexpr size_t ElfShoff = 40, ElfShentsize = 58, ElfShnum = 60, ElfShstrndx = 62;

// A 64-bit little-endian ELF file: the file header, the section names,
// .debug_line, then the table of its three section headers (none,
// .shstrtab, .debug_line), which ends the file.
File TinyElf(const Bytes& line)
{
    Bytes f;
    f.u8(0x7f).u8('E').u8('L').u8('F').u8(2).u8(1).u8(1);
    while (f.size() < 16)
        f.u8(0);
    // The entry address 0x401000 is the value the test later expects as the image's anchor. The
    // section table's offset is written as 0 because the table's place is known only after the
    // names and the line data.
    f.u16(1).u16(62).u32(1).u64(0x401000).u64(0).u64(0);  // e_shoff set below
    // These 16 bytes complete the 64-byte header: entries of 64 bytes at 58, three sections at 60
    // and the names' index 1 at 62.
    f.u32(0).u16(64).u16(0).u16(0).u16(64).u16(3).u16(1);
    const uint64_t names = f.size();
    // The leading zero byte is the empty name at offset 0. ".shstrtab" then starts at 1 and takes
    // 10 bytes with its terminator, so ".debug_line" starts at 11, the name offset passed to the
    // last header call.
    f.u8(0).str(".shstrtab").str(".debug_line");
    const uint64_t namesSize = f.size() - names, lineAt = f.size();
    f.raw(line);
    while (f.size() % 8 != 0)
        f.u8(0);
    const uint64_t table = f.size();
    // Each call appends one 64-byte section header. The size falls at offset 32 and the link at
    // offset 40, the two fields that the cases editing section 0 write to.
    auto header = [&f](uint32_t name, uint64_t offset, uint64_t size) {
        f.u32(name).u32(name == 0 ? 0 : 1).u64(0).u64(0).u64(offset).u64(size).u32(0).u32(0).u64(1).u64(0);
    };
    header(0, 0, 0);
    header(1, names, namesSize);
    header(11, lineAt, line.size());
    File file = f.b;
    // Patches the copy, now that the table's offset is known. Nothing may be appended after the
    // table, since the cases that cut it short count back from the end of the file.
    Put64(file, ElfShoff, table);
    return file;
}

// Reads the table's offset back from the header, which is also where section 0 starts. An edit
// must call it before changing that field or cutting the file below its header.
uint64_t TableAt(const File& f)
{
    uint64_t table = 0;
    std::memcpy(&table, f.data() + ElfShoff, 8);
    return table;
}

struct ElfCase {
    const char* name;
    // Changes a freshly built file in place, and may also resize it.
    std::function<void(File&)> edit;
    ElfRefusal why;
};

TEST(ElfImage, EachCheckRefusesItsCase)
{
    const Bytes line = LineSection();
    // The table's three headers take the last 192 bytes, which sets the limits. An offset of size
    // + 1 is outside the file, an offset of size leaves no bytes for section 0, and size - 63
    // leaves 63 of the 64 it needs. A count of 4 would need 256 bytes. Valid section indexes are 0
    // to 2, so 3 is the first bad names' index.
    const ElfCase cases[] = {
        {"63 bytes", [](File& f) { f.resize(63); }, ElfRefusal::TooShort},
        {"magic byte 0", [](File& f) { f[0] = 0x7e; }, ElfRefusal::BadMagic},
        {"magic byte 3", [](File& f) { f[3] = 'G'; }, ElfRefusal::BadMagic},
        {"32-bit", [](File& f) { f[4] = 1; }, ElfRefusal::Not64Bit},
        {"big-endian", [](File& f) { f[5] = 2; }, ElfRefusal::NotLittleEndian},
        {"no section table", [](File& f) { Put64(f, ElfShoff, 0); }, ElfRefusal::NoSectionTable},
        {"section entries of 63 bytes", [](File& f) { Put16(f, ElfShentsize, 63); },
         ElfRefusal::SectionEntryTooSmall},
        {"section table one past the end", [](File& f) { Put64(f, ElfShoff, f.size() + 1); },
         ElfRefusal::SectionTableOutside},
        {"section table at the end", [](File& f) { Put64(f, ElfShoff, f.size()); },
         ElfRefusal::SectionHeaderCut},
        {"section 0 one byte short", [](File& f) { Put64(f, ElfShoff, f.size() - 63); },
         ElfRefusal::SectionHeaderCut},
        {"four sections counted", [](File& f) { Put16(f, ElfShnum, 4); }, ElfRefusal::TooManySections},
        {"four sections counted in section 0",
         [](File& f) {
             // In ELF a count of 0 in the file header means that the real count is in the size
             // field of section 0, so the 4 has to be refused from there too.
             Put16(f, ElfShnum, 0);
             Put64(f, TableAt(f) + 32, 4);
         },
         ElfRefusal::TooManySections},
        {"section names in section 3", [](File& f) { Put16(f, ElfShstrndx, 3); }, ElfRefusal::BadNamesIndex},
        {"section names in section 3, named in section 0",
         [](File& f) {
             // 0xffff is ELF's escape value for the names' index: the real index is then in the
             // link field of section 0, at offset 40.
             Put16(f, ElfShstrndx, 0xffff);
             Put32(f, TableAt(f) + 40, 3);
         },
         ElfRefusal::BadNamesIndex},
        {"as written", [](File&) {}, ElfRefusal::None},
        {"count and names' index in section 0",
         [](File& f) {
             // Both escapes at once, with the true values 3 and 1 in section 0, must read the same
             // as the plain header.
             Put16(f, ElfShnum, 0);
             Put16(f, ElfShstrndx, 0xffff);
             Put64(f, TableAt(f) + 32, 3);
             Put32(f, TableAt(f) + 40, 1);
         },
         ElfRefusal::None},
    };
    for (const ElfCase& c : cases) {
        // A new file for each case, so that no edit carries over into the next.
        File f = TinyElf(line);
        c.edit(f);
        DebugImage d{};
        EXPECT_EQ(ElfDebugImage(f.data(), f.size(), d), c.why) << c.name;
        if (c.why == ElfRefusal::None) {
            // The size must be exact: the zeros that align the section table are not part of the
            // section.
            EXPECT_EQ(d.line.size, line.size()) << c.name;
            EXPECT_EQ(d.anchor, 0x401000u) << c.name;
        }
    }
    DebugImage d{};
    // A size of 64 is a whole file header, so only the null pointer can be the ground for this
    // refusal.
    EXPECT_EQ(ElfDebugImage(nullptr, 64, d), ElfRefusal::TooShort);
}

// ---- PE ----

// Where the cases change a PE header: the PE header's place, the COFF
// header after the signature, the optional header after it and the table
// of its one section after that.
constexpr size_t PeAt = 0x40, CoffSections = PeAt + 6, OptionalSize = PeAt + 20, OptionalAt = PeAt + 24,
                 SectionTable = OptionalAt + 240;

// A PE32+ image at 0x140000000 with one section, .debug_line (a long name,
// "/4" into the COFF string table), whose bytes follow the headers at
// 0x200; the string table ends the file.
File TinyPe(const Bytes& line)
{
    // The headers are padded to 0x200 and the line data follows them, so the string table starts
    // right after that data.
    const uint32_t strings = 0x200 + static_cast<uint32_t>(line.size());
    Bytes f;
    f.u8('M').u8('Z');
    while (f.size() < 0x3c)
        f.u8(0);
    f.u32(PeAt);
    // Signature and COFF header take 24 bytes, so the optional header starts at 0x58. The symbol
    // table pointer is set to `strings` with a count of 0 symbols: COFF puts the string table
    // after the symbols, here at that very offset.
    f.u32(0x4550).u16(0x8664).u16(1).u32(0).u32(strings).u32(0).u16(240).u16(0x22);
    f.u16(0x20b);
    while (f.size() < OptionalAt + 24)
        f.u8(0);
    // The image base lies at offset 24 of the optional header and ends at 32, which is why a size
    // of 31 is too small and a file cut at offset 30 loses part of it.
    f.u64(0x140000000);
    while (f.size() < SectionTable)
        f.u8(0);
    // Exactly 8 bytes, the fixed width of a section name: "/4", then six zeros.
    f.u8('/').u8('4').u32(0).u16(0);
    f.u32(static_cast<uint32_t>(line.size())).u32(0x1000).u32(static_cast<uint32_t>(line.size())).u32(0x200);
    f.u32(0).u32(0).u32(0).u32(0);
    while (f.size() < 0x200)
        f.u8(0);
    f.raw(line);
    // The table's size counts its own 4 bytes and the 12 of the name with its terminator. The name
    // therefore starts at offset 4, as "/4" says.
    f.u32(4 + 12).str(".debug_line");
    return f.b;
}

struct PeCase {
    const char* name;
    std::function<void(File&)> edit;
    PeRefusal why;
};

TEST(PeImage, EachCheckRefusesItsCase)
{
    const Bytes line = LineSection();
    const PeCase cases[] = {
        {"63 bytes", [](File& f) { f.resize(63); }, PeRefusal::TooShort},
        {"no M", [](File& f) { f[0] = 'X'; }, PeRefusal::NoMzMark},
        {"no Z", [](File& f) { f[1] = 'Y'; }, PeRefusal::NoMzMark},
        {"PE header past the end", [](File& f) { Put32(f, 0x3c, static_cast<uint32_t>(f.size())); },
         PeRefusal::CoffHeaderCut},
        {"cut in the COFF header", [](File& f) { f.resize(PeAt + 12); }, PeRefusal::CoffHeaderCut},
        {"no PE signature", [](File& f) { f[PeAt + 1] = 'F'; }, PeRefusal::NoPeSignature},
        {"optional header of 31 bytes", [](File& f) { Put16(f, OptionalSize, 31); },
         PeRefusal::OptionalHeaderTooSmall},
        {"PE32 optional header", [](File& f) { Put16(f, OptionalAt, 0x10b); }, PeRefusal::NotPe32Plus},
        {"cut in the optional header's magic", [](File& f) { f.resize(OptionalAt + 1); },
         PeRefusal::OptionalHeaderCut},
        {"cut in the image base", [](File& f) { f.resize(OptionalAt + 30); }, PeRefusal::OptionalHeaderCut},
        {"cut in the section table", [](File& f) { f.resize(SectionTable + 39); }, PeRefusal::SectionTableCut},
        {"sections counted past the end", [](File& f) { Put16(f, CoffSections, 0xffff); },
         PeRefusal::SectionTableCut},
        {"as written", [](File&) {}, PeRefusal::None},
        {"no sections, the file ending at the table",
         [](File& f) {
             // With a count of 0 the table needs no bytes, so a file ending exactly where it would
             // start is still accepted.
             Put16(f, CoffSections, 0);
             f.resize(SectionTable);
         },
         PeRefusal::None},
    };
    for (const PeCase& c : cases) {
        File f = TinyPe(line);
        c.edit(f);
        DebugImage d{};
        EXPECT_EQ(PeDebugImage(f.data(), f.size(), d), c.why) << c.name;
        if (c.why == PeRefusal::None) {
            EXPECT_EQ(d.anchor, 0x140000000u) << c.name;
        }
        // The case without sections ends at the table and has no .debug_line to measure, so the
        // file's size tells it apart.
        if (c.why == PeRefusal::None && f.size() > SectionTable) {
            EXPECT_EQ(d.line.size, line.size()) << c.name;
        }
    }
    DebugImage d{};
    EXPECT_EQ(PeDebugImage(nullptr, 64, d), PeRefusal::TooShort);
}

// ---- Sections ----

// The GNU compression header: "ZLIB" (or `mark`), then the size in 8
// bytes big-endian, cut to `keep` bytes of the 12.
Bytes GnuHeader(uint64_t size, size_t keep = 12, const char* mark = "ZLIB")
{
    Bytes h;
    for (int i = 0; i < 4; ++i)
        h.u8(static_cast<uint8_t>(mark[i]));
    // Highest byte first: a size of 100 becomes seven zero bytes and then 0x64.
    for (int i = 7; i >= 0; --i)
        h.u8((size >> (8 * i)) & 0xff);
    h.b.resize(keep);
    // Only a whole header gets two bytes of stream after it, so a cut header really ends the data.
    // The test expects exactly these two bytes as the stream.
    if (keep == 12)
        h.u8(0x78).u8(0x9c);
    return h;
}

// Elf64_Chdr: kind, reserved, size, alignment, cut to `keep` bytes of the 24.
Bytes ElfHeader(uint32_t kind, uint64_t size, size_t keep = 24)
{
    Bytes h;
    // Fields of 4, 4, 8 and 8 bytes make 24, so keeping 23 loses just the last byte of the
    // alignment.
    h.u32(kind).u32(0).u64(size).u64(1);
    h.b.resize(keep);
    if (keep == 24)
        h.u8(0x78).u8(0x9c);
    return h;
}

struct SectionCase {
    const char* name;
    std::string section;
    Bytes data;
    SectionForm form;
    SectionRefusal why;
    Packing packing;  // of .debug_info's record
};

TEST(Sections, EachCheckRefusesItsCase)
{
    // The prefix has 8 characters, so this name has 32. It must pass the length check and be
    // refused as unknown, while one more character must give NameTooLong.
    const std::string longest = ".zdebug_" + std::string(24, 'x');  // the name buffer's 32 bytes
    const Bytes plain{{1, 2, 3}};
    using F = SectionForm;
    using R = SectionRefusal;
    const SectionCase cases[] = {
        {"a section the reader does not use", ".debug_frame", plain, F::Plain, R::UnknownName, Packing::None},
        {".zdebug_ alone", ".zdebug_", GnuHeader(100), F::Plain, R::UnknownName, Packing::None},
        {".zdebug_ name filling the name buffer", longest, GnuHeader(100), F::Plain, R::UnknownName,
         Packing::None},
        {".zdebug_ name one byte longer than the name buffer", longest + "x", GnuHeader(100), F::Plain,
         R::NameTooLong, Packing::None},
        {"debug link compressed", ".gnu_debuglink", ElfHeader(1, 8), F::ElfCompressed, R::NotPackable,
         Packing::None},
        {"build-ID note compressed", ".note.gnu.build-id", ElfHeader(1, 8), F::ElfCompressed, R::NotPackable,
         Packing::None},
        {"GNU header of 2 bytes", ".zdebug_info", GnuHeader(100, 2), F::Plain, R::HeaderCut, Packing::None},
        {"GNU header cut in its size", ".zdebug_info", GnuHeader(100, 11), F::Plain, R::HeaderCut,
         Packing::None},
        {"GNU header without ZLIB", ".zdebug_info", GnuHeader(100, 12, "ZLIX"), F::Plain, R::NoZlibMark,
         Packing::None},
        {"ELF header cut in its alignment", ".debug_info", ElfHeader(1, 100, 23), F::ElfCompressed,
         R::HeaderCut, Packing::None},
        {"ELF header of kind 0", ".debug_info", ElfHeader(0, 100), F::ElfCompressed, R::UnknownPacking,
         Packing::None},
        {"ELF header of kind 3", ".debug_info", ElfHeader(3, 100), F::ElfCompressed, R::UnknownPacking,
         Packing::None},
        {"plain .debug_info", ".debug_info", plain, F::Plain, R::None, Packing::None},
        {"plain debug link", ".gnu_debuglink", plain, F::Plain, R::None, Packing::None},
        {".zdebug_info", ".zdebug_info", GnuHeader(100), F::Plain, R::None, Packing::Zlib},
        {"ELF header of kind 1", ".debug_info", ElfHeader(1, 100), F::ElfCompressed, R::None, Packing::Zlib},
        {"ELF header of kind 2", ".debug_info", ElfHeader(2, 100), F::ElfCompressed, R::None, Packing::Zstd},
    };
    for (const SectionCase& c : cases) {
        DebugImage d{};
        // The image may refer to the case's bytes, which outlive it here because the array of
        // cases does.
        EXPECT_EQ(PlaceSection(d, c.section.data(), c.section.size(), c.data.span(), c.form), c.why) << c.name;
        // Checked for refusals as well: a refused section must leave the record at None.
        EXPECT_EQ(d.packed[InfoSlot].packing, c.packing) << c.name;
        if (c.packing != Packing::None) {
            // The 100 is the unpacked size stated in the header, not a count of bytes present. A
            // packed section is only recorded, with its stream starting after the 12 or 24 header
            // bytes, and the plain .debug_info stays empty.
            EXPECT_EQ(d.packed[InfoSlot].size, 100u) << c.name;
            EXPECT_EQ(d.packed[InfoSlot].stream.size, 2u) << c.name;
            EXPECT_EQ(d.info.size, 0u) << c.name;
        }
    }
}

}  // namespace
