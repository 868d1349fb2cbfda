#include "lineinfo/bytes/bytereader.h"
#include "lineinfo/image/sections.h"
#include "lineinfo/symbols/symbols.h"

namespace {

constexpr uint32_t SectionNoBits = 8;
constexpr uint64_t SectionCompressed = 0x800;
constexpr size_t HeaderSize = 64;
constexpr size_t SectionHeaderSize = 64;

struct SectionHeader {
    uint32_t name;
    uint32_t type;
    uint64_t flags;
    uint64_t offset;
    uint64_t size;
    uint32_t link;
    uint64_t entrySize;
};

bool ReadSectionHeader(ByteSpan file, uint64_t at, SectionHeader& s)
{
    ByteReader r = ReaderAt(file, at);
    s.name = ReadU32(r);
    s.type = ReadU32(r);
    s.flags = ReadU64(r);
    Skip(r, 8);  // address
    s.offset = ReadU64(r);
    s.size = ReadU64(r);
    s.link = ReadU32(r);
    Skip(r, 12);  // info, alignment
    s.entrySize = ReadU64(r);
    return !r.bad;
}

ByteSpan SectionData(ByteSpan file, const SectionHeader& s)
{
    ByteSpan none{nullptr, 0};
    if (s.type == SectionNoBits)
        return none;
    if (s.offset > file.size || s.size > file.size - s.offset)
        return none;
    return ByteSpan{file.data + s.offset, static_cast<size_t>(s.size)};
}

constexpr uint32_t NoteGnuBuildId = 3;

// The descriptor of the first GNU build-ID note among the notes of a
// section; empty when there is none or the notes are malformed.
ByteSpan BuildIdOf(ByteSpan notes)
{
    ByteReader r = MakeReader(notes);
    while (Left(r) >= 12) {
        uint32_t namesz = ReadU32(r);
        uint32_t descsz = ReadU32(r);
        uint32_t type = ReadU32(r);
        size_t name = r.pos;
        Skip(r, (uint64_t{namesz} + 3) & ~uint64_t{3});
        size_t desc = r.pos;
        Skip(r, (uint64_t{descsz} + 3) & ~uint64_t{3});
        if (r.bad)
            break;
        bool gnu = namesz == 4 && notes.data[name] == 'G' && notes.data[name + 1] == 'N' &&
                   notes.data[name + 2] == 'U' && notes.data[name + 3] == 0;
        if (gnu && type == NoteGnuBuildId && descsz > 0)
            return ByteSpan{notes.data + desc, descsz};
    }
    return ByteSpan{nullptr, 0};
}

}  // namespace

bool SameBuildId(const DebugImage& a, const DebugImage& b)
{
    if (a.buildId.size == 0 || a.buildId.size != b.buildId.size)
        return false;
    for (size_t i = 0; i < a.buildId.size; ++i)
        if (a.buildId.data[i] != b.buildId.data[i])
            return false;
    return true;
}

// The file header's identification: an ELF file of the kind read here.
static ElfRefusal IdentRefusal(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < HeaderSize)
        return ElfRefusal::TooShort;
    if (data[0] != 0x7f || data[1] != 'E' || data[2] != 'L' || data[3] != 'F')
        return ElfRefusal::BadMagic;
    if (data[4] != 2)
        return ElfRefusal::Not64Bit;
    if (data[5] != 1)
        return ElfRefusal::NotLittleEndian;
    return ElfRefusal::None;
}

namespace {

// Where the section headers lie: offset, entry size, count and the index of
// the section names.
struct SectionTable {
    uint64_t offset;
    uint16_t entrySize;
    uint64_t count;
    uint32_t names;
};

}  // namespace

static ElfSectionFacts FactsOf(const SectionHeader& s)
{
    return ElfSectionFacts{s.type, s.offset, s.size, s.entrySize};
}

// Puts a symbol table and the string table its link names in their slots,
// the first of each kind, when they pass the symbol reader's checks.
static void PlaceSymbols(ByteSpan file, const SectionTable& t, const SectionHeader& s, DebugImage& out)
{
    bool dynamic = s.type == ElfDynsymType;
    ByteSpan& symbols = dynamic ? out.dynsym : out.symtab;
    ByteSpan& strings = dynamic ? out.dynstr : out.strtab;
    if (symbols.size != 0)
        return;
    SectionHeader linked{};
    bool known = s.link != 0 && s.link < t.count &&
                 ReadSectionHeader(file, t.offset + uint64_t{s.link} * t.entrySize, linked);
    ElfSectionFacts strtab = FactsOf(linked);
    ElfSymbolSections(file, FactsOf(s), known ? &strtab : nullptr, symbols, strings);
}

// Reads the section table's place from the file header and section 0, and
// checks that every header it counts lies in the file.
static ElfRefusal ReadSectionTable(ByteSpan file, uint64_t& anchor, SectionTable& t)
{
    ByteReader r = ReaderAt(file, 24);
    anchor = ReadU64(r);
    Skip(r, 8);  // program headers
    t.offset = ReadU64(r);
    Skip(r, 10);
    t.entrySize = ReadU16(r);
    t.count = ReadU16(r);
    t.names = ReadU16(r);
    if (r.bad)  // cannot happen: IdentRefusal saw the 64 bytes of the header
        return ElfRefusal::TooShort;
    if (t.offset == 0)
        return ElfRefusal::NoSectionTable;
    if (t.entrySize < SectionHeaderSize)
        return ElfRefusal::SectionEntryTooSmall;
    if (t.offset > file.size)
        return ElfRefusal::SectionTableOutside;
    SectionHeader first{};
    if (!ReadSectionHeader(file, t.offset, first))
        return ElfRefusal::SectionHeaderCut;
    if (t.count == 0)
        t.count = first.size;  // many sections: count in section 0
    if (t.names == 0xffff)
        t.names = first.link;
    if (t.count > (file.size - t.offset) / t.entrySize)
        return ElfRefusal::TooManySections;
    if (t.names >= t.count)
        return ElfRefusal::BadNamesIndex;
    return ElfRefusal::None;
}

ElfRefusal ElfDebugImage(const uint8_t* data, size_t size, DebugImage& out)
{
    out = DebugImage{};
    ByteSpan file{data, size};
    SectionTable t{};
    if (ElfRefusal why = IdentRefusal(data, size); why != ElfRefusal::None)
        return why;
    if (ElfRefusal why = ReadSectionTable(file, out.anchor, t); why != ElfRefusal::None)
        return why;
    SectionHeader names{};
    if (!ReadSectionHeader(file, t.offset + uint64_t{t.names} * t.entrySize, names))
        return ElfRefusal::SectionHeaderCut;  // cannot happen: ReadSectionTable saw it in the file
    ByteSpan strtab = (names.flags & SectionCompressed) != 0 ? ByteSpan{nullptr, 0} : SectionData(file, names);
    for (uint64_t i = 1; i < t.count; ++i) {
        SectionHeader s{};
        if (!ReadSectionHeader(file, t.offset + i * t.entrySize, s))
            return ElfRefusal::SectionHeaderCut;  // cannot happen: ReadSectionTable saw it in the file
        size_t n = 0;
        const char* name = StringAt(strtab, s.name, n);
        SectionForm form = (s.flags & SectionCompressed) != 0 ? SectionForm::ElfCompressed : SectionForm::Plain;
        if (s.type == ElfSymtabType || s.type == ElfDynsymType)
            PlaceSymbols(file, t, s, out);
        else if (name != nullptr)
            PlaceSection(out, name, n, SectionData(file, s), form);
    }
    out.buildId = BuildIdOf(out.buildId);
    return ElfRefusal::None;
}
