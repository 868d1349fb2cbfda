#include "runtime/symbolsources.h"

#include "lineinfo/debugfile/debugfile.h"
#include "lineinfo/debugfile/knownsources.h"
#include "lineinfo/symbols/symbols.h"
#include "runtime/linesources.h"

static MappedFile Program;
// Once set, the program holds no symbol table: every later lookup fails at once.
static bool NoSymbols = false;
// Where the tables lay in the program's file the last time, and that file.
static bool Known = false;
static FileIdentity KnownFile;
static ImageLayout KnownLayout;
// The file .gnu_debugdata holds, decoded, and its symbol table (whose spans
// lie in that memory): tried once while the program's file is the same.
static MappedMemory Embedded;
static SymbolTable EmbeddedSymbols;
static bool EmbeddedTried = false;
static EmbeddedReason EmbeddedWhy = {EmbeddedRefusal::NoSection, XzResult::Ok, ElfRefusal::None};

static void ForgetEmbedded()
{
    do_unmapmemory(Embedded);
    EmbeddedSymbols = SymbolTable{};
    EmbeddedTried = false;
}

EmbeddedReason EmbeddedTableReason()
{
    return EmbeddedWhy;
}

void ReleaseSymbolSources()
{
    ForgetEmbedded();
}

// The program's image as an earlier lookup found it, or read anew.
static bool ProgramImage(DebugImage& d)
{
    FileIdentity now = SourceIdentity(Program);
    if (Known && SameIdentity(now, KnownFile)) {
        d = ImageAt(KnownLayout, Program.data);
        return true;
    }
    Known = false;
    ForgetEmbedded();
    if (!ReadAnyImage(Program.data, Program.size, d))
        return false;
    KnownFile = now;
    KnownLayout = LayoutOf(d, Program.data);
    Known = true;
    return true;
}

// The embedded table of d, decoded at the first call for the file. Memory
// the OS refuses now leaves it to a later lookup.
static const SymbolTable& EmbeddedTableOf(const DebugImage& d)
{
    if (EmbeddedTried)
        return EmbeddedSymbols;
    size_t size = 0;
    EmbeddedWhy = EmbeddedSize(d, size);
    if (EmbeddedWhy.why == EmbeddedRefusal::None && size != 0 && !do_mapmemory(size, Embedded)) {
        EmbeddedWhy.why = EmbeddedRefusal::NoMemory;
        return EmbeddedSymbols;
    }
    EmbeddedTried = true;
    if (EmbeddedWhy.why == EmbeddedRefusal::None)
        EmbeddedWhy = EmbeddedTable(d, Embedded.data, size, EmbeddedSymbols);
    if (EmbeddedWhy.why != EmbeddedRefusal::None) {
        ForgetEmbedded();
        EmbeddedTried = true;
    }
    return EmbeddedSymbols;
}

// The routine at a link-time address from the first table that names one,
// in the order symbolsources.h gives; the embedded table is decoded only
// when the program's .symtab is absent or names none. Without look, whether
// there is a table at all. False when the program holds none.
static bool RoutineFromTables(const DebugImage& d, uint64_t at, bool look, BoundedString& routine)
{
    DebugImage rest = d;
    rest.symtab = rest.strtab = ByteSpan{nullptr, 0};
    SymbolTable own = d.symtab.size != 0 ? SymbolTableOf(d) : SymbolTable{};
    SymbolTable last = SymbolTableOf(rest);
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        const SymbolTable& t = i == 0 ? own : i == 1 ? EmbeddedTableOf(d) : last;
        if (t.format == SymbolFormat::None)
            continue;
        any = true;
        if (!look || SymbolRoutine(t, at, routine))
            return true;
    }
    return any;
}

bool SymbolRoutineAt(void* address, bool exact, BoundedString& routine)
{
    routine.len = 0;
    if (NoSymbols || !MapProgramFile(Program))
        return false;
    DebugImage d{};
    bool read = ProgramImage(d);
    uint64_t at = reinterpret_cast<uintptr_t>(address) - SourceLoadBias(d.anchor);
    // A return address names the call instruction before it; 0 names none.
    bool look = exact || address != nullptr;
    if (!read || !RoutineFromTables(d, exact ? at : at - 1, look, routine)) {
        NoSymbols = EmbeddedTried || !read;
        do_unmapfile(Program);
        return false;
    }
    do_unmapfile(Program);
    return true;
}
