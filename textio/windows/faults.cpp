// Processor faults as run-time errors, through a vectored exception handler.
//
// The handler takes the faults of the program's own image, and every stack
// overflow. A fault in a system routine or another module is passed on, for
// that routine's own handler to take if it expects it (a routine that tests
// whether memory can be read); one that no handler takes reaches the
// unhandled-exception filter, which makes it a run-time error all the same.
//
// Neither reports the fault itself: each resumes the thread in FaultEntry,
// as if the faulting instruction had called it, so the report runs outside
// the exception dispatch, and a fault during the report (the guarded frame
// walk) is dispatched like any other. After a stack overflow FaultEntry runs
// on a stack of its own.
//
// Any other exception that no handler takes ends the process with the
// exception's code: no error box, no debugger, nothing that waits for a
// person.
#include "textio/windows/win32.h"

#include "textio/os.h"

// Bytes left alone below the faulting stack pointer: what an interrupted
// push or call was writing there is kept out of FaultEntry's frame.
static constexpr uintptr_t FaultedStackGap = 256;
// Room at the top of FaultEntry's stack for its (null) return address, its
// 32 bytes of shadow space and the alignment.
static constexpr uintptr_t EntryFrameRoom = 64;
// Room the thread keeps for dispatching a stack overflow.
static constexpr ULONG StackOverflowReserve = 32 * 1024;
// The exception flags of the SSE control word (invalid, denormal, divide by
// zero, overflow, underflow, precision) and of the x87 status word (the
// same six, stack fault and the error summary).
static constexpr DWORD MxcsrExceptionFlags = 0x3F;
static constexpr WORD X87ExceptionFlags = 0x00FF;

static FaultFunc OnFault;
alignas(16) static uint8_t FaultStack[64 * 1024];
static volatile LONG FaultCount;

static uint16_t FaultCode(DWORD exception)
{
    switch (exception) {
    case EXCEPTION_ACCESS_VIOLATION:
    // A mapped file (the program, its debug file) that fails while read:
    // the network share or removable drive under it, as a bus error is on
    // Linux.
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION: return 216;
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return 200;
    case EXCEPTION_INT_OVERFLOW: return 215;
    case EXCEPTION_STACK_OVERFLOW: return 202;
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW: return 207;
    default: return 0;
    }
}

// For a fault outside the image, fp and sp are those of the program's
// routine that called out, as that call returns (sp 0: there is none).
[[noreturn]] static void FaultEntry(uint64_t code, void* address, uintptr_t fp, uintptr_t sp)
{
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    uintptr_t record = InImage(at) ? FaultRecord(at, fp, sp) : OutsideRecord(fp, sp);
    OnFault(static_cast<uint16_t>(code), address, reinterpret_cast<void*>(record));
    ExitProcess(static_cast<UINT>(code));
}

// At a routine's entry the stack pointer is 8 below a multiple of 16, with
// the return address there and shadow space above it.
static uintptr_t EntryStackPointer(uintptr_t top)
{
    uintptr_t sp = ((top - EntryFrameRoom) & ~static_cast<uintptr_t>(15)) - 8;
    *reinterpret_cast<uint64_t*>(sp) = 0;
    return sp;
}

// Resumes the faulting thread in FaultEntry with fault number code and the
// walk's frame pointer fp and stack pointer sp.
static LONG TakeFault(EXCEPTION_POINTERS* info, uint16_t code, uintptr_t fp, uintptr_t sp)
{
    DWORD exception = info->ExceptionRecord->ExceptionCode;
    if (InterlockedIncrement(&FaultCount) > FaultLimit)
        ExitProcess(code);
    CONTEXT* c = info->ContextRecord;
    uintptr_t top = exception == EXCEPTION_STACK_OVERFLOW
                        ? reinterpret_cast<uintptr_t>(FaultStack + sizeof FaultStack)
                        : static_cast<uintptr_t>(c->Rsp) - FaultedStackGap;
    c->Rcx = code;
    c->Rdx = reinterpret_cast<uintptr_t>(info->ExceptionRecord->ExceptionAddress);
    c->R8 = fp;
    c->R9 = sp;
    c->Rsp = EntryStackPointer(top);
    c->Rip = reinterpret_cast<uintptr_t>(&FaultEntry);
    // Floating-point exceptions still flagged would be raised again.
    if (code == 207) {
        c->MxCsr &= ~MxcsrExceptionFlags;
        c->FltSave.MxCsr &= ~MxcsrExceptionFlags;
        c->FltSave.StatusWord &= static_cast<WORD>(~X87ExceptionFlags);
    }
    return EXCEPTION_CONTINUE_EXECUTION;
}

// Resumes the thread in FaultEntry, the walk starting at the faulting
// routine or, for a fault outside the image, at the program's routine that
// called out: a copy of the registers is unwound to it (a static one, as
// the stack may have overflowed).
static LONG TakeFaultAt(EXCEPTION_POINTERS* info, uint16_t code)
{
    CONTEXT* c = info->ContextRecord;
    if (InImage(reinterpret_cast<uintptr_t>(info->ExceptionRecord->ExceptionAddress)))
        return TakeFault(info, code, c->Rbp, c->Rsp);
    static CONTEXT caller;
    caller = *c;
    if (!UnwindToImage(caller))
        return TakeFault(info, code, 0, 0);
    return TakeFault(info, code, caller.Rbp, caller.Rsp);
}

// First of the handlers: takes the program's own faults, passes on the
// others. A stack overflow is taken wherever it lies: no routine expects
// one, and the search through later handlers needs stack that the thread
// no longer has (under Wine it ends the process without a word).
static LONG CALLBACK FaultHandler(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    uint16_t code = FaultCode(r->ExceptionCode);
    if (code == 0)
        return EXCEPTION_CONTINUE_SEARCH;
    if (r->ExceptionCode != EXCEPTION_STACK_OVERFLOW &&
        !InImage(reinterpret_cast<uintptr_t>(r->ExceptionAddress)))
        return EXCEPTION_CONTINUE_SEARCH;
    return TakeFaultAt(info, code);
}

// Runs after every handler has passed the exception on. A fault is a
// run-time error. Any other exception ends the process at once, without
// the detach notifications of an ordinary exit: whatever raised it may hold
// a lock they need.
static LONG WINAPI UnhandledException(EXCEPTION_POINTERS* info)
{
    uint16_t code = FaultCode(info->ExceptionRecord->ExceptionCode);
    if (code == 0) {
        TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
        return EXCEPTION_EXECUTE_HANDLER;
    }
    return TakeFaultAt(info, code);
}

void do_installfaulthandler(FaultFunc onfault)
{
    OnFault = onfault;
    // No message box for a failed drive, an unhandled exception or a file
    // that cannot be found.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(UnhandledException);
    ULONG guarantee = StackOverflowReserve;
    SetThreadStackGuarantee(&guarantee);
    AddVectoredExceptionHandler(1, FaultHandler);
}
