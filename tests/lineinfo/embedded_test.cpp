// The symbol table a stripped program embeds in .gnu_debugdata: the image
// reader keeps the section, and each refusal of the embedded file is reached
// by its own case before any later check could refuse it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "elfwriter.h"
#include "lineinfo/image/sections.h"
#include "lineinfo/symbols/embedded.h"
#include "tests/support/bounded.h"

namespace {

// The embedded file: a .symtab of two routines.
const std::vector<ElfFunction> Routines = {{"first", 0x1000, 0x40}, {"_ZN7program4mainEv", 0x1040, 0x20}};

Bytes EmbeddedFile()
{
    std::vector<ElfPart> parts;
    AddFunctions(parts, 2, ".symtab", ".strtab", Routines);
    return ElfFile(parts);
}

// An outer image whose .gnu_debugdata is stream.
DebugImage Carrying(const Bytes& stream)
{
    DebugImage d{};
    d.debugdata = ByteSpan{stream.data(), stream.size()};
    return d;
}

struct EmbeddedCase {
    const char* name;
    Bytes stream;  // the section's bytes; none for "no section"
    EmbeddedRefusal why;
    XzResult xz;
    ElfRefusal elf;
};

Bytes WithCheckBroken()
{
    Bytes s = XzOfPlain(EmbeddedFile());
    s[s.size() / 2] ^= 1;  // a byte of the plain chunk: its CRC-32 no longer holds
    return s;
}

Bytes NotAnElfFile()
{
    Bytes plain(100, 'x');
    return XzOfPlain(plain);
}

Bytes ElfWithoutSymbols()
{
    return XzOfPlain(ElfFile({ElfPart{".text", 1, Bytes(16, 0x90)}}));
}

const EmbeddedCase Cases[] = {
    {"no section", {}, EmbeddedRefusal::NoSection, XzResult::Ok, ElfRefusal::None},
    {"not xz", Bytes(40, 'x'), EmbeddedRefusal::SizeUnread, XzResult::FooterMagic, ElfRefusal::None},
    {"decoded size above the bound", XzClaiming(MaxEmbeddedSize + 1), EmbeddedRefusal::TooLarge, XzResult::Ok,
     ElfRefusal::None},
    {"block check broken", WithCheckBroken(), EmbeddedRefusal::Undecodable, XzResult::Check, ElfRefusal::None},
    {"no bytes decoded", XzOfPlain({}), EmbeddedRefusal::NotElf, XzResult::Ok, ElfRefusal::TooShort},
    {"not an ELF file", NotAnElfFile(), EmbeddedRefusal::NotElf, XzResult::Ok, ElfRefusal::BadMagic},
    {"no symbol table", ElfWithoutSymbols(), EmbeddedRefusal::NoTable, XzResult::Ok, ElfRefusal::None},
    {"good", XzOfPlain(EmbeddedFile()), EmbeddedRefusal::None, XzResult::Ok, ElfRefusal::None},
};

TEST(EmbeddedTable, RefusedByTheCheckItFails)
{
    for (const EmbeddedCase& c : Cases) {
        SCOPED_TRACE(c.name);
        DebugImage d = Carrying(c.stream);
        size_t size = 7;
        EmbeddedReason r = EmbeddedSize(d, size);
        std::vector<uint8_t> memory(size);
        SymbolTable t{};
        if (r.why == EmbeddedRefusal::None)
            r = EmbeddedTable(d, memory.data(), size, t);
        else
            EXPECT_EQ(size, 0u);
        EXPECT_EQ(r.why, c.why);
        EXPECT_EQ(r.xz, c.xz);
        EXPECT_EQ(r.elf, c.elf);
        EXPECT_EQ(t.format, c.why == EmbeddedRefusal::None ? SymbolFormat::Elf : SymbolFormat::None);
    }
}

// The bound itself is allowed: only a size above it is refused.
TEST(EmbeddedTable, SizeAtTheBoundIsAllowed)
{
    Bytes s = XzClaiming(MaxEmbeddedSize);
    size_t size = 0;
    EXPECT_EQ(EmbeddedSize(Carrying(s), size).why, EmbeddedRefusal::None);
    EXPECT_EQ(size, MaxEmbeddedSize);
}

// The decoded file's table names routines at the program's addresses, in
// memory the caller gave.
TEST(EmbeddedTable, NamesTheRoutinesOfTheDecodedFile)
{
    Bytes s = XzOfPlain(EmbeddedFile());
    DebugImage d = Carrying(s);
    size_t size = 0;
    ASSERT_EQ(EmbeddedSize(d, size).why, EmbeddedRefusal::None);
    EXPECT_EQ(size, EmbeddedFile().size());
    std::vector<uint8_t> memory(size);
    SymbolTable t{};
    ASSERT_EQ(EmbeddedTable(d, memory.data(), size, t).why, EmbeddedRefusal::None);
    EXPECT_GE(t.symbols.data, memory.data());
    EXPECT_LE(t.symbols.data + t.symbols.size, memory.data() + size);
    BoundedString out;
    EXPECT_TRUE(SymbolRoutine(t, 0x1000, out));
    EXPECT_EQ(Str(out), "first");
    EXPECT_TRUE(SymbolRoutine(t, 0x105f, out));
    EXPECT_EQ(Str(out), "main");
    EXPECT_FALSE(SymbolRoutine(t, 0x1060, out));
}

// The ELF reader keeps .gnu_debugdata as stored, found by name; stored
// compressed (SHF_COMPRESSED) it is left out, as the other plain-only
// sections are.
TEST(EmbeddedTable, ImageReaderKeepsTheSection)
{
    Bytes stream = XzOfPlain(EmbeddedFile());
    Bytes file = ElfFile({ElfPart{".gnu_debugdata", 1, stream}});
    DebugImage d{};
    ASSERT_EQ(ElfDebugImage(file.data(), file.size(), d), ElfRefusal::None);
    ASSERT_EQ(d.debugdata.size, stream.size());
    EXPECT_EQ(Bytes(d.debugdata.data, d.debugdata.data + d.debugdata.size), stream);
    DebugImage again = ImageAt(LayoutOf(d, file.data()), file.data());
    EXPECT_EQ(again.debugdata.data, d.debugdata.data);
    DebugImage packed{};
    EXPECT_EQ(PlaceSection(packed, ".gnu_debugdata", 14, d.debugdata, SectionForm::ElfCompressed),
              SectionRefusal::NotPackable);
    EXPECT_EQ(packed.debugdata.size, 0u);
}

}  // namespace
