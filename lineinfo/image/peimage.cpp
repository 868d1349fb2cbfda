#include "lineinfo/bytes/bytereader.h"
#include "lineinfo/image/sections.h"
#include "lineinfo/symbols/symbols.h"

namespace {

constexpr uint16_t MagicPe32Plus = 0x20b;
constexpr size_t SectionEntry = 40;
constexpr size_t SymbolEntry = 18;

struct CoffHeader {
    uint16_t sections;
    uint32_t symbolsAt;
    uint32_t symbols;
    uint16_t optionalSize;
    uint64_t optionalAt;
};

// Decimal offset after the '/' of a long section name.
bool LongNameOffset(const char* s, size_t n, uint64_t& offset)
{
    offset = 0;
    if (n < 2 || s[0] != '/')
        return false;
    for (size_t i = 1; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        offset = offset * 10 + static_cast<uint64_t>(s[i] - '0');
    }
    return true;
}

// Section name: up to 8 bytes inline, or "/NNN" into the string table that
// follows the symbol table.
const char* SectionName(ByteSpan file, const CoffHeader& c, const uint8_t* raw, size_t& n)
{
    const char* s = reinterpret_cast<const char*>(raw);
    n = 0;
    while (n < 8 && s[n] != 0)
        ++n;
    uint64_t offset = 0;
    if (!LongNameOffset(s, n, offset))
        return s;
    uint64_t table = uint64_t{c.symbolsAt} + uint64_t{c.symbols} * SymbolEntry;
    if (c.symbolsAt == 0 || table > file.size)
        return nullptr;
    return StringAt(ByteSpan{file.data + table, file.size - static_cast<size_t>(table)}, offset, n);
}

// ".zdebug_*": a debug section compressed.
bool HasZdebugPrefix(const char* name, size_t n)
{
    const char prefix[] = ".zdebug_";
    for (size_t i = 0; i < 8; ++i)
        if (i >= n || name[i] != prefix[i])
            return false;
    return true;
}

// A section's bytes: as many as its virtual size says, within its raw data.
// A compressed section's virtual size is its size once decoded, so it is
// given whole, padding and all.
ByteSpan SectionBytes(ByteSpan file, ByteReader& r, bool whole)
{
    uint32_t virtualSize = ReadU32(r);
    Skip(r, 4);  // virtual address
    uint32_t rawSize = ReadU32(r);
    uint32_t rawAt = ReadU32(r);
    Skip(r, 16);
    uint64_t len = !whole && virtualSize != 0 && virtualSize < rawSize ? virtualSize : rawSize;
    if (r.bad || rawAt > file.size || len > file.size - rawAt)
        return ByteSpan{nullptr, 0};
    return ByteSpan{file.data + rawAt, static_cast<size_t>(len)};
}

PeRefusal ReadCoff(ByteSpan file, CoffHeader& c)
{
    ByteReader r = ReaderAt(file, 0x3c);
    uint32_t pe = ReadU32(r);
    SeekTo(r, pe);
    uint32_t signature = ReadU32(r);
    if (r.bad)
        return PeRefusal::CoffHeaderCut;
    if (signature != 0x00004550u)
        return PeRefusal::NoPeSignature;  // "PE\0\0"
    Skip(r, 2);                           // machine
    c.sections = ReadU16(r);
    Skip(r, 4);
    c.symbolsAt = ReadU32(r);
    c.symbols = ReadU32(r);
    c.optionalSize = ReadU16(r);
    Skip(r, 2);
    c.optionalAt = r.pos;
    return r.bad ? PeRefusal::CoffHeaderCut : PeRefusal::None;
}

// The optional header's magic and the image base, the link-time anchor.
PeRefusal ReadOptional(ByteSpan file, const CoffHeader& c, uint64_t& anchor)
{
    if (c.optionalSize < 32)
        return PeRefusal::OptionalHeaderTooSmall;
    ByteReader opt = ReaderAt(file, c.optionalAt);
    uint16_t magic = ReadU16(opt);
    if (!opt.bad && magic != MagicPe32Plus)
        return PeRefusal::NotPe32Plus;
    Skip(opt, 22);
    anchor = ReadU64(opt);
    return opt.bad ? PeRefusal::OptionalHeaderCut : PeRefusal::None;
}

}  // namespace

PeRefusal PeDebugImage(const uint8_t* data, size_t size, DebugImage& out)
{
    out = DebugImage{};
    ByteSpan file{data, size};
    if (data == nullptr || size < 0x40)
        return PeRefusal::TooShort;
    if (data[0] != 'M' || data[1] != 'Z')
        return PeRefusal::NoMzMark;
    CoffHeader c{};
    if (PeRefusal why = ReadCoff(file, c); why != PeRefusal::None)
        return why;
    if (PeRefusal why = ReadOptional(file, c, out.anchor); why != PeRefusal::None)
        return why;
    uint64_t table = c.optionalAt + c.optionalSize;
    for (uint64_t i = 0; i < c.sections; ++i) {
        ByteReader r = ReaderAt(file, table + i * SectionEntry);
        if (Left(r) < SectionEntry)
            return PeRefusal::SectionTableCut;
        const uint8_t* raw = r.data + r.pos;
        Skip(r, 8);
        size_t n = 0;
        const char* name = SectionName(file, c, raw, n);
        bool compressed = name != nullptr && HasZdebugPrefix(name, n);
        ByteSpan bytes = SectionBytes(file, r, compressed);
        if (name != nullptr)
            PlaceSection(out, name, n, bytes, compressed ? SectionForm::Padded : SectionForm::Plain);
    }
    out.buildId = ByteSpan{nullptr, 0};  // images of this kind carry no GNU build ID
    // The COFF symbol table, when the file keeps one whole, with the section
    // headers its symbols' section numbers count.
    if (CoffSymbolSections(file, c.symbolsAt, c.symbols, out.coffSymbols, out.coffStrings) ==
        SymbolRefusal::None)
        out.peSections = ByteSpan{data + table, c.sections * SectionEntry};
    return PeRefusal::None;
}
