#pragma once
#include <cstddef>
#include <cstdint>

#include "lineinfo/bytes/span.h"
#include "lineinfo/image/image.h"
#include "textio/boundedstring.h"

// The routine of an address named from an image's symbol table, for a
// program whose line information is absent or unusable: an ELF .symtab
// (else .dynsym) with its string table, or a PE image's COFF symbol table.
// Functions over spans already in memory, so a caller may hand them an
// image of its own (say, one it decoded); no heap, one pass over the
// symbols a lookup.

// Why a symbol table, or a lookup in it, gave no routine; None when it did.
enum class SymbolRefusal : uint8_t {
    None,
    NoTable,         // the image holds no symbol table
    TableOutside,    // the symbols lie past the file's end (or take no bytes of it)
    EntrySizeWrong,  // ELF: the entry size is not 24, or the table no whole number of entries
    NoStringTable,   // ELF: the link names no section, or one that is not a string table
    StringsOutside,  // the string table lies past the file's end; COFF: its size field is cut or wrong
    NoRoutine,       // no function symbol holds the address
    NameOutside,     // the routine's name starts outside the string table
    NameNotEnded,    // the routine's name runs to the string table's end without a zero
};

// An ELF section header as the symbol reader needs it.
struct ElfSectionFacts {
    uint32_t type;
    uint64_t offset, size, entrySize;
};
inline constexpr uint32_t ElfSymtabType = 2, ElfStrtabType = 3, ElfDynsymType = 11;

// Checks an ELF symbol section and the string table its link names
// (null when the link is no section's index) against the file; on None,
// symbols and strings receive their bytes.
SymbolRefusal ElfSymbolSections(ByteSpan file, const ElfSectionFacts& table, const ElfSectionFacts* strings,
                                ByteSpan& symbols, ByteSpan& stringBytes);
// Checks a COFF symbol table (count records of 18 bytes at offset) and the
// string table after it (its size in its first 4 bytes, those included);
// on None, symbols and strings receive their bytes.
SymbolRefusal CoffSymbolSections(ByteSpan file, uint64_t offset, uint64_t count, ByteSpan& symbols,
                                 ByteSpan& strings);

enum class SymbolFormat : uint8_t { None, Elf, Coff };
struct SymbolTable {
    SymbolFormat format;
    ByteSpan symbols, strings;
    ByteSpan sections;   // COFF: the image's section headers, 40 bytes each
    uint64_t imageBase;  // COFF: where the image is linked to start
};

// The table an image's reader found: .symtab, else .dynsym, else the COFF
// table. Format None when there is none.
SymbolTable SymbolTableOf(const DebugImage& d);

// The routine whose code holds the link-time address (the instruction
// itself, not a return address), named as the report names routines:
// out is cleared, then receives the name on None.
//  ELF: a symbol of type FUNC or GNU_IFUNC, defined in a section, whose
//  value <= address < value + size; those of size 0 are no routines. Where
//  several hold the address, a global or weak one before a local one, then
//  the first in the table.
//  COFF: a function symbol (of the function type, or external) of a code
//  section, the nearest at or below the address within that section;
//  the next such symbol or the section's end ends it. Where several stand
//  at the same place, an external one before a static one, then the first.
SymbolRefusal FindSymbolRoutine(const SymbolTable& t, uint64_t address, BoundedString& out);
inline bool SymbolRoutine(const SymbolTable& t, uint64_t address, BoundedString& out)
{
    return FindSymbolRoutine(t, address, out) == SymbolRefusal::None;
}

// The name a symbol holds (n bytes), as the report shows a routine: a
// mangled C++ name of a plain or nested name gives its last part (the
// unqualified name, as the debug information names it), any other is kept
// as it is; a byte outside printable ASCII becomes '?'; cut at 254 bytes.
void RoutineName(const char* name, size_t n, BoundedString& out);
