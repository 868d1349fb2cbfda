// The start-up of the release programs, which link no C library. Until the
// program's own relocations are applied nothing here may read an address
// stored in the program's data: it reads the initial stack, the ELF header
// and the dynamic section, each reached relative to the program counter.
#include "textio/linux/start.h"

#include "textio/linux/auxv.h"
#include "textio/linux/syscall.h"
#include "textio/os.h"

namespace {

struct ElfHeader {
    uint8_t ident[16];
    uint16_t type, machine;
    uint32_t version;
    uint64_t entry;
};

struct ElfRela {
    uint64_t offset;
    uint64_t info;
    int64_t addend;
};

struct ElfSym {
    uint32_t name;
    uint8_t info, other;
    uint16_t section;
    uint64_t value, size;
};

inline constexpr int64_t DT_NULL = 0, DT_RELA = 7, DT_RELASZ = 8, DT_RELAENT = 9, DT_SYMTAB = 6;
inline constexpr uint16_t SHN_UNDEF = 0, SHN_ABS = 0xFFF1;

// A symbol's run-time value: 0 for an undefined (weak) one, an absolute one
// as it is, any other moved by the load bias.
uint64_t SymbolValue(const ElfSym& sym, uint64_t bias)
{
    if (sym.section == SHN_UNDEF)
        return 0;
    return sym.section == SHN_ABS ? sym.value : bias + sym.value;
}

// A static position-independent program relocates itself, each relocation
// into a word of its own image: "load bias + addend", or "symbol + addend"
// for a symbol of its own dynamic symbol table (a linker may emit the
// latter for a global reached through the GOT). Any other kind would need
// what the program does not have; it ends the start-up.
void ApplyRelocations(const ElfDyn* dynamic, uint64_t bias)
{
    uint64_t table = 0, size = 0, entry = sizeof(ElfRela), symbols = 0;
    for (const ElfDyn* d = dynamic; d->tag != DT_NULL; d++) {
        if (d->tag == DT_RELA)
            table = d->value;
        else if (d->tag == DT_RELASZ)
            size = d->value;
        else if (d->tag == DT_RELAENT)
            entry = d->value;
        else if (d->tag == DT_SYMTAB)
            symbols = d->value;
    }
    for (uint64_t at = 0; table != 0 && at + sizeof(ElfRela) <= size; at += entry) {
        const ElfRela* r = reinterpret_cast<const ElfRela*>(bias + table + at);
        uint64_t* word = reinterpret_cast<uint64_t*>(bias + r->offset);
        uint32_t type = r->info & 0xFFFFFFFF;
        uint64_t addend = static_cast<uint64_t>(r->addend);
        if (type == kernel::RelativeRelocation) {
            *word = bias + addend;
        } else if (type == kernel::SymbolicRelocation && symbols != 0) {
            const ElfSym* sym = reinterpret_cast<const ElfSym*>(bias + symbols) + (r->info >> 32);
            *word = SymbolValue(*sym, bias) + addend;
        } else {
            kernel::ExitGroup(127);
        }
    }
}

}  // namespace

// The linker's name for the ELF header at the start of the loaded image.
extern "C" [[gnu::visibility("hidden")]] const ElfHeader __ehdr_start;

// The auxiliary vector is read here only when the program must relocate
// itself; the report reads it later, if ever.
extern "C" void StartProgram(const uint64_t* stack, const ElfDyn* dynamic)
{
    if (dynamic != nullptr)
        ApplyRelocations(dynamic, StackAuxValue(stack, kernel::AT_ENTRY) - __ehdr_start.entry);
    RecordInitialStack(stack);
    ProgramEntry();
}
