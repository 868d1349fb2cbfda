// The start-up of the release programs, which link no C library. Until the
// program's own relocations are applied nothing here may read an address
// stored in the program's data: it reads the initial stack, the ELF header
// and the dynamic section, each reached relative to the program counter.
#include "textio/linux/start.h"

#include "textio/linux/image.h"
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

// Past argc, the arguments and the environment, each list ended by null.
const uint64_t* AuxiliaryVector(const uint64_t* stack)
{
    const uint64_t* p = stack + 1 + stack[0] + 1;
    while (*p != 0)
        p++;
    return p + 1;
}

uint64_t AuxValue(const uint64_t* auxv, uint64_t type)
{
    for (; auxv[0] != kernel::AT_NULL; auxv += 2)
        if (auxv[0] == type)
            return auxv[1];
    return 0;
}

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

extern "C" void StartProgram(const uint64_t* stack, const ElfDyn* dynamic)
{
    uint64_t entry = AuxValue(AuxiliaryVector(stack), kernel::AT_ENTRY);
    if (dynamic != nullptr)
        ApplyRelocations(dynamic, entry - __ehdr_start.entry);
    RecordEntryAnchor(entry);
    ProgramEntry();
}
