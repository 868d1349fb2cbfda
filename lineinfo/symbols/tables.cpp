// Where an image's symbol table lies: its sections checked against the file.
#include "lineinfo/bytes/bytereader.h"
#include "lineinfo/symbols/symbols.h"

namespace {

constexpr uint64_t ElfSymbolSize = 24;
constexpr uint64_t CoffSymbolSize = 18;

// Subtracts instead of adding, so a huge offset or size cannot wrap past the check: in a file of
// 100 bytes, offset 90 and size 20 fail as 20 > 10.
bool Inside(ByteSpan file, uint64_t offset, uint64_t size)
{
    return offset <= file.size && size <= file.size - offset;
}

// Call only after Inside has accepted the same range; nothing is checked here.
ByteSpan At(ByteSpan file, uint64_t offset, uint64_t size)
{
    return ByteSpan{file.data + offset, static_cast<size_t>(size)};
}

}  // namespace

SymbolRefusal ElfSymbolSections(ByteSpan file, const ElfSectionFacts& table, const ElfSectionFacts* strings,
                                ByteSpan& symbols, ByteSpan& stringBytes)
{
    // Emptied first, so a refusal never leaves the caller with spans of an earlier table.
    symbols = stringBytes = ByteSpan{nullptr, 0};
    // Size 0 needs its own test, since Inside accepts an empty range.
    if (table.size == 0 || !Inside(file, table.offset, table.size))
        return SymbolRefusal::TableOutside;
    if (table.entrySize != ElfSymbolSize || table.size % ElfSymbolSize != 0)
        return SymbolRefusal::EntrySizeWrong;
    if (strings == nullptr || strings->type != ElfStrtabType)
        return SymbolRefusal::NoStringTable;
    if (!Inside(file, strings->offset, strings->size))
        return SymbolRefusal::StringsOutside;
    symbols = At(file, table.offset, table.size);
    stringBytes = At(file, strings->offset, strings->size);
    return SymbolRefusal::None;
}

SymbolRefusal CoffSymbolSections(ByteSpan file, uint64_t offset, uint64_t count, ByteSpan& symbols,
                                 ByteSpan& strings)
{
    symbols = strings = ByteSpan{nullptr, 0};
    if (offset == 0 || count == 0)
        return SymbolRefusal::NoTable;
    uint64_t size = count * CoffSymbolSize;  // count is a 32-bit field: no overflow
    if (!Inside(file, offset, size))
        return SymbolRefusal::TableOutside;
    // The string table starts right after the last record: offset 1000 with 10 records puts it at
    // 1180. The sum cannot wrap, as Inside has bounded it by the file size.
    ByteReader r = ReaderAt(file, offset + size);
    uint32_t stringSize = ReadU32(r);
    // A size of exactly 4 is valid and means no strings.
    if (r.bad || stringSize < 4 || !Inside(file, offset + size, stringSize))
        return SymbolRefusal::StringsOutside;
    symbols = At(file, offset, size);
    // The size field stays at the front of the span, so a symbol's string offset indexes it
    // without adjustment.
    strings = At(file, offset + size, stringSize);
    return SymbolRefusal::None;
}

SymbolTable SymbolTableOf(const DebugImage& d)
{
    SymbolTable t{};
    // Each symbol table goes with its own string table, because name offsets mean nothing in the
    // other one.
    if (d.symtab.size != 0) {
        t.format = SymbolFormat::Elf;
        t.symbols = d.symtab;
        t.strings = d.strtab;
    } else if (d.dynsym.size != 0) {
        t.format = SymbolFormat::Elf;
        t.symbols = d.dynsym;
        t.strings = d.dynstr;
    } else if (d.coffSymbols.size != 0) {
        t.format = SymbolFormat::Coff;
        t.symbols = d.coffSymbols;
        t.strings = d.coffStrings;
        t.sections = d.peSections;
        // CoffSymbolAt adds a section's virtual address to this base before comparing it with the
        // address looked up.
        t.imageBase = d.anchor;
    }
    return t;
}
