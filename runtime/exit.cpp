#include "runtime/runerror.h"
#include "textio/os.h"
#include "textio/textio.h"

uint16_t ErrorCode = 0;
void* ErrorAddr = nullptr;
void* ErrorBase = nullptr;
int32_t operatingsystem_result = 0;

void Halt(int32_t status)
{
    operatingsystem_result = status;
    Do_Exit();
}

// Files the program left open are neither flushed nor closed: their
// unwritten bytes are lost and the OS releases their handles.
void Do_Exit()
{
    InternalExit();
    do_exitprocess(operatingsystem_result);
}

static void WriteText(TextRec& t, const char* text)
{
    BoundedString s;
    s.len = 0;
    Append(s, text);
    WriteString(t, 0, s);
}

static void WriteLine(TextRec& t, const BoundedString& line)
{
    WriteString(t, 0, line);
    WriteLineEnd(t);
}

// A run-time error raised while the first address line is formatted enters
// here again: the modules are finalized already, and the second report
// follows the first one's header.
void InternalExit()
{
    FinalizeUnits();
    if (ErrorAddr != nullptr) {
        WriteText(StdOut, "Runtime error ");
        WriteUnsigned(StdOut, 0, ErrorCode);
        WriteText(StdOut, " at $");
        WriteLine(StdOut, HexStr(reinterpret_cast<uintptr_t>(ErrorAddr)));
        WriteLine(StdOut, BackTraceStrFunc(ErrorAddr));
        Dump_Stack(StdOut, ErrorBase);
        WriteLineEnd(StdOut);
    }
    SysFlushStdIO();
}
