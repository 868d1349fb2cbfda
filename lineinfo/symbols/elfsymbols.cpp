// The ELF symbol whose range holds an address.
#include "lineinfo/bytes/bytereader.h"
#include "lineinfo/symbols/symbolname.h"

namespace {

constexpr uint8_t TypeFunc = 2, TypeGnuIfunc = 10;
constexpr uint8_t BindLocal = 0;
constexpr uint16_t UndefinedSection = 0;
constexpr size_t EntrySize = 24;

}  // namespace

SymbolHit ElfSymbolAt(const SymbolTable& t, uint64_t address)
{
    SymbolHit hit{};
    bool hitLocal = true;
    // Entry 0 is the null symbol; a table checked by ElfSymbolSections is
    // a whole number of entries, and a trailing part of one is not read.
    for (size_t at = EntrySize; at + EntrySize <= t.symbols.size; at += EntrySize) {
        ByteReader r = ReaderAt(t.symbols, at);
        uint32_t name = ReadU32(r);
        uint8_t info = ReadU8(r);
        Skip(r, 1);
        uint16_t section = ReadU16(r);
        uint64_t value = ReadU64(r);
        uint64_t size = ReadU64(r);
        uint8_t type = info & 15, bind = static_cast<uint8_t>(info >> 4);
        if ((type != TypeFunc && type != TypeGnuIfunc) || size == 0 || section == UndefinedSection)
            continue;
        if (address < value || address - value >= size)
            continue;
        bool local = bind == BindLocal;
        if (hit.found && (local || !hitLocal))
            continue;  // the first, unless a global or weak one follows a local one
        hit = SymbolHit{true, false, nullptr, name};
        hitLocal = local;
    }
    return hit;
}
