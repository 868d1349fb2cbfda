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

inline constexpr int64_t DT_NULL = 0, DT_RELA = 7, DT_RELASZ = 8, DT_RELAENT = 9;

// A static position-independent program relocates itself: every relocation
// is "load bias + addend" into a word of its own image. Any other kind would
// need a symbol table the program does not have; it ends the start-up.
void ApplyRelocations(const ElfDyn* dynamic, uint64_t bias)
{
    uint64_t table = 0, size = 0, entry = sizeof(ElfRela);
    for (const ElfDyn* d = dynamic; d->tag != DT_NULL; d++) {
        if (d->tag == DT_RELA)
            table = d->value;
        else if (d->tag == DT_RELASZ)
            size = d->value;
        else if (d->tag == DT_RELAENT)
            entry = d->value;
    }
    for (uint64_t at = 0; table != 0 && at + sizeof(ElfRela) <= size; at += entry) {
        const ElfRela* r = reinterpret_cast<const ElfRela*>(bias + table + at);
        if ((r->info & 0xFFFFFFFF) != kernel::RelativeRelocation)
            kernel::ExitGroup(127);
        *reinterpret_cast<uint64_t*>(bias + r->offset) = bias + static_cast<uint64_t>(r->addend);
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
