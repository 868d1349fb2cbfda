// The routine of an address from a symbol table: the symbol and its name.
#include "lineinfo/bytes/bytereader.h"
#include "lineinfo/dwarf/cuttext.h"
#include "lineinfo/symbols/symbolname.h"

static SymbolRefusal NameOf(const SymbolTable& t, const SymbolHit& hit, BoundedString& out)
{
    if (hit.inlineName) {
        size_t n = 0;
        while (n < 8 && hit.name[n] != 0)
            n++;
        RoutineName(reinterpret_cast<const char*>(hit.name), n, out);
        return SymbolRefusal::None;
    }
    // A COFF offset counts the string table's 4-byte size field too.
    if (hit.stringOffset >= t.strings.size || (t.format == SymbolFormat::Coff && hit.stringOffset < 4))
        return SymbolRefusal::NameOutside;
    size_t n = 0;
    const char* name = StringAt(t.strings, hit.stringOffset, n);
    if (name == nullptr)
        return SymbolRefusal::NameNotEnded;
    RoutineName(name, n, out);
    return SymbolRefusal::None;
}

SymbolRefusal FindSymbolRoutine(const SymbolTable& t, uint64_t address, BoundedString& out)
{
    ClearText(out);
    if (t.format == SymbolFormat::None)
        return SymbolRefusal::NoTable;
    SymbolHit hit = t.format == SymbolFormat::Elf ? ElfSymbolAt(t, address) : CoffSymbolAt(t, address);
    if (!hit.found)
        return SymbolRefusal::NoRoutine;
    return NameOf(t, hit, out);
}
