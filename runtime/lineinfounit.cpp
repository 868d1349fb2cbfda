#include "runtime/lineinfounit.h"

#include "lineinfo/lineinfo.h"
#include "runtime/linesources.h"
#include "runtime/runerror.h"

LineInfoSeams LineInfoTestSeams = {};

// Once set, every later lookup fails at once.
static bool LineInfoUnusable = false;

// exact: address is an instruction (a fault's), not a return address.
static bool LineInfoAt(void* address, bool exact, BoundedString& routine, BoundedString& source, int32_t& line)
{
    routine.len = 0;
    source.len = 0;
    line = 0;
    if (LineInfoUnusable)
        return false;
    DebugImage d{};
    uint64_t bias = 0;
    Opening opening = OpenLineSources(d, bias);
    if (opening != Opening::Open) {
        LineInfoUnusable = opening == Opening::Never;
        return false;
    }
    if (!UnpackLineSources(d)) {
        LineInfoUnusable = true;
        return false;
    }
    if (LineInfoTestSeams.probe != nullptr)
        LineInfoTestSeams.probe(address);
    LineAnswer answer{};
    uint64_t at = reinterpret_cast<uintptr_t>(address) - bias;
    if (!(exact ? LookupCode(d, at, answer) : LookupLine(d, at, answer))) {
        LineInfoUnusable = true;
        return false;
    }
    routine = answer.routine;
    source = answer.source;
    line = answer.line;
    CloseLineSources();
    return true;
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
}
