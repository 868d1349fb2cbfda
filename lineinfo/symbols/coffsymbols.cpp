// The COFF function symbol nearest at or below an address, within its section.
#include "lineinfo/bytes/bytereader.h"
#include "lineinfo/symbols/symbolname.h"

namespace {

constexpr size_t SymbolSize = 18;
constexpr size_t SectionSize = 40;
constexpr uint8_t ClassExternal = 2;
constexpr uint16_t DerivedFunction = 2;  // the derived type in bits 4-5 of the type field
constexpr uint32_t CodeSection = 0x20, ExecutableSection = 0x20000000;

// Where section `number` (1-based) lies once loaded, when it holds code.
bool CodeSectionAt(const SymbolTable& t, int16_t number, uint64_t& start, uint64_t& size)
{
    if (number <= 0)
        return false;  // undefined, absolute or debugging symbols
    ByteReader r = ReaderAt(t.sections, uint64_t(number - 1) * SectionSize);
    Skip(r, 8);  // name
    uint32_t virtualSize = ReadU32(r);
    uint32_t virtualAddress = ReadU32(r);
    uint32_t rawSize = ReadU32(r);
    Skip(r, 16);
    uint32_t characteristics = ReadU32(r);
    if (r.bad || (characteristics & (CodeSection | ExecutableSection)) == 0)
        return false;
    start = t.imageBase + virtualAddress;
    size = virtualSize != 0 ? virtualSize : rawSize;
    return true;
}

}  // namespace

SymbolHit CoffSymbolAt(const SymbolTable& t, uint64_t address)
{
    SymbolHit hit{};
    uint32_t best = 0;
    bool bestExternal = false;
    int16_t bestSection = 0;
    for (size_t at = 0; at + SymbolSize <= t.symbols.size;) {
        ByteReader r = ReaderAt(t.symbols, at);
        const uint8_t* raw = t.symbols.data + at;
        uint32_t zeros = ReadU32(r);
        uint32_t offset = ReadU32(r);
        uint32_t value = ReadU32(r);
        int16_t section = static_cast<int16_t>(ReadU16(r));
        uint16_t type = ReadU16(r);
        uint8_t storage = ReadU8(r);
        uint8_t aux = ReadU8(r);
        at += SymbolSize * (size_t{1} + aux);
        bool external = storage == ClassExternal;
        if (!external && ((type >> 4) & 3) != DerivedFunction)
            continue;
        uint64_t start = 0, size = 0;
        if (!CodeSectionAt(t, section, start, size))
            continue;
        if (address < start || address - start >= size || value > address - start)
            continue;
        if (hit.found && section == bestSection &&
            (value < best || (value == best && (bestExternal || !external))))
            continue;
        if (hit.found && section != bestSection)
            continue;  // sections do not overlap: only one holds the address
        hit = SymbolHit{true, zeros != 0, raw, offset};
        best = value;
        bestExternal = external;
        bestSection = section;
    }
    return hit;
}
