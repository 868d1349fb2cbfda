#include "runtime/symbolsources.h"

#include "lineinfo/debugfile/debugfile.h"
#include "lineinfo/debugfile/knownsources.h"
#include "lineinfo/symbols/symbols.h"
#include "runtime/linesources.h"

static MappedFile Program;
// Once set, the program holds no symbol table: every later lookup fails at once.
static bool NoSymbols = false;
// Where the table lay in the program's file the last time, and that file.
static bool Known = false;
static FileIdentity KnownFile;
static ImageLayout KnownLayout;

// The program's image as an earlier lookup found it, or read anew.
static bool ProgramImage(DebugImage& d)
{
    FileIdentity now = SourceIdentity(Program);
    if (Known && SameIdentity(now, KnownFile)) {
        d = ImageAt(KnownLayout, Program.data);
        return true;
    }
    Known = false;
    if (!ReadAnyImage(Program.data, Program.size, d))
        return false;
    KnownFile = now;
    KnownLayout = LayoutOf(d, Program.data);
    Known = true;
    return true;
}

bool SymbolRoutineAt(void* address, bool exact, BoundedString& routine)
{
    routine.len = 0;
    if (NoSymbols || !MapProgramFile(Program))
        return false;
    DebugImage d{};
    SymbolTable t{};
    if (ProgramImage(d))
        t = SymbolTableOf(d);
    if (t.format == SymbolFormat::None) {
        NoSymbols = true;
        do_unmapfile(Program);
        return false;
    }
    uint64_t at = reinterpret_cast<uintptr_t>(address) - SourceLoadBias(d.anchor);
    // A return address names the call instruction before it; 0 names none.
    if (exact || address != nullptr)
        SymbolRoutine(t, exact ? at : at - 1, routine);
    do_unmapfile(Program);
    return true;
}
