#include "runtime/lineinfounit.h"

#include "lineinfo/lineinfo.h"
#include "runtime/linesources.h"
#include "runtime/runerror.h"
#include "runtime/symbolsources.h"

LineInfoSeams LineInfoTestSeams = {};

// Once set, the line information is absent or unusable: every later
// lookup asks the symbol table at once.
static bool LineInfoUnusable = false;

// What a lookup in the line information found.
enum class LineLookup { Found, NotNow, Unusable };

// exact: address is an instruction (a fault's), not a return address.
static LineLookup LineInfoFrom(void* address, bool exact, BoundedString& routine, BoundedString& source,
                               int32_t& line)
{
    DebugImage d{};
    uint64_t bias = 0;
    Opening opening = OpenLineSources(d, bias);
    if (opening != Opening::Open)
        return opening == Opening::Never ? LineLookup::Unusable : LineLookup::NotNow;
    if (!UnpackLineSources(d))
        return LineLookup::Unusable;
    if (LineInfoTestSeams.probe != nullptr)
        LineInfoTestSeams.probe(address);
    LineAnswer answer{};
    uint64_t at = reinterpret_cast<uintptr_t>(address) - bias;
    if (!(exact ? LookupCode(d, at, answer) : LookupLine(d, at, answer)))
        return LineLookup::Unusable;
    routine = answer.routine;
    source = answer.source;
    line = answer.line;
    CloseLineSources();
    return LineLookup::Found;
}

// The line information, or the routine alone from the symbol table where
// the line information is absent or unusable. Where it is usable but names
// nothing for the address, the line stays plain.
static bool LineInfoAt(void* address, bool exact, BoundedString& routine, BoundedString& source, int32_t& line)
{
    routine.len = 0;
    source.len = 0;
    line = 0;
    if (!LineInfoUnusable) {
        LineLookup found = LineInfoFrom(address, exact, routine, source, line);
        if (found != LineLookup::Unusable)
            return found == LineLookup::Found;
        LineInfoUnusable = true;
    }
    return SymbolRoutineAt(address, exact, routine);
}

bool GetLineInfo(void* address, BoundedString& routine, BoundedString& source, int32_t& line)
{
    return LineInfoAt(address, false, routine, source, line);
}

BoundedString FormatLine(void* address, const BoundedString& routine, const BoundedString& source, int32_t line)
{
    BoundedString text = SysBackTraceStr(address);
    if (routine.len != 0) {
        Append(text, "  ");
        Append(text, routine.text, routine.len);
    }
    if (source.len != 0) {
        if (routine.len != 0)
            Append(text, ", ");
        if (line != 0) {
            Append(text, " line ");
            AppendUnsigned(text, static_cast<uint32_t>(line));
        }
        Append(text, " of ");
        Append(text, source.text, source.len);
    }
    return text;
}

// While the lookup runs the slot holds the plain formatter, so a report
// line made meanwhile (by a run-time error inside the lookup) cannot come
// back here. After a failed lookup the slot stays plain for good. The
// faulting instruction of a processor fault is looked up as it is, and only
// for the first line formatted after the fault.
BoundedString StabBackTraceStr(void* address)
{
    BackTraceFunc saved = BackTraceStrFunc;
    BackTraceStrFunc = SysBackTraceStr;
    bool exact = address != nullptr && address == FaultAddr;
    FaultAddr = nullptr;
    BoundedString routine, source;
    int32_t line;
    bool ok = LineInfoAt(address, exact, routine, source, line);
    BoundedString text = FormatLine(address, routine, source, line);
    if (ok)
        BackTraceStrFunc = saved;
    return text;
}

void LineInfoInit()
{
    BackTraceStrFunc = StabBackTraceStr;
}

void LineInfoFinal()
{
    ReleaseLineSources();
    ReleaseSymbolSources();
}
