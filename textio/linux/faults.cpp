// Processor faults become run-time errors; signals that would end the
// process on a failed write are ignored, so the write fails with a code.
#include "textio/linux/faults.h"

#include "textio/linux/auxv.h"
#include "textio/linux/stubs.h"
#include "textio/linux/syscall.h"
#include "textio/os.h"

using namespace kernel;

static FaultFunc OnFault;

// The handler's stack, with a page below it made inaccessible at start-up:
// a report that overflows the stack faults there instead of writing over
// the data below it. The stack the kernel is told of begins a slack above
// that page: a routine whose frame store faults in the page may not have
// moved its stack pointer yet (an AArch64 prologue stores and moves in one
// instruction), and only a stack pointer outside the alternate stack makes
// the kernel deliver that fault at the stack's top instead of below the
// pointer, in the guard page. The slack is larger than any one frame of
// the report.
//
// The page is the kernel's (AT_PAGESZ): mprotect takes whole pages on their
// boundaries alone. The guard lies at the area's first boundary of that
// size, so the area has room in front of it for the processor's largest
// pages.
inline constexpr size_t AltStackSize = 256 * 1024;
inline constexpr size_t AltStackSlack = 16 * 1024;
alignas(SmallestPageSize) static uint8_t
    AltStackArea[LargestPageSize - SmallestPageSize + LargestPageSize + AltStackSlack + AltStackSize];
static uintptr_t AltStackGuard;  // the guard page; the slack, then the stack, lie above it
static size_t GuardSize;         // its size, the kernel's page size

uintptr_t AltStackGuardPage()
{
    return AltStackGuard;
}

// The kernel's page size; 0 for one the area has no room for. A process
// with no auxiliary vector to read (no /proc under a C library's start-up)
// takes the smallest.
static size_t PageSize()
{
    uint64_t size = AuxValue(AT_PAGESZ);
    if (size == 0)
        return SmallestPageSize;
    bool fits = size >= SmallestPageSize && size <= LargestPageSize && (size & (size - 1)) == 0;
    return fits ? static_cast<size_t>(size) : 0;
}

static void SetUpAltStack()
{
    if (AltStackGuard != 0)
        return;
    size_t page = PageSize();
    if (page == 0)
        return;
    uintptr_t guard = (reinterpret_cast<uintptr_t>(AltStackArea) + page - 1) & ~(page - 1);
    if (Mprotect(reinterpret_cast<void*>(guard), page, PROT_NONE) != 0)
        return;
    AltStackGuard = guard;
    GuardSize = page;
    SetSigAltStack(SigStack{reinterpret_cast<void*>(guard + page + AltStackSlack), 0, AltStackSize});
}

// A stack overflow shows as an access next to the stack pointer to memory
// that is unmapped (the kernel's gap below a stack) or mapped without access
// (a guard page, as an emulator such as qemu-user puts below the stack).
// "Next to" is from StackOverflowReach below the pointer (a routine's frame
// stored before the pointer reaches it) to StackOverflowAbove above it.
inline constexpr uintptr_t StackOverflowReach = 64 * 1024;
inline constexpr uintptr_t StackOverflowAbove = 4096;

static bool IsStackOverflow(const SigInfo& si, uintptr_t sp)
{
    uintptr_t addr = reinterpret_cast<uintptr_t>(si.addr);
    return (si.code == SEGV_MAPERR || si.code == SEGV_ACCERR) && addr + StackOverflowReach >= sp &&
           addr <= sp + StackOverflowAbove;
}

static bool InAltStackGuard(const SigInfo& si)
{
    uintptr_t addr = reinterpret_cast<uintptr_t>(si.addr);
    return AltStackGuard != 0 && addr >= AltStackGuard && addr < AltStackGuard + GuardSize;
}

static uint16_t FaultCode(int sig, const SigInfo& si, uintptr_t sp)
{
    switch (sig) {
    case SIGFPE: return si.code == FPE_INTDIV ? 200 : 207;
    case SIGSEGV: return IsStackOverflow(si, sp) ? 202 : 216;
    default: return 216;
    }
}

// Where the processor's sigaction record has a restorer, every action goes
// through the program's own: there is no C library to supply one. A record
// without one (RISC-V) leaves the return from a handler to the kernel.
template <typename Action>
static void SetRestorer(Action& sa)
{
    if constexpr (requires { sa.restorer; }) {
        sa.flags |= SA_RESTORER;
        sa.restorer = SignalRestorer;
    }
}

// A fault signal that another process sent (kill, sigqueue) is no fault of
// this program: it takes the signal's default action, as any program would.
static SigAction ActionOf(uintptr_t handler, unsigned long flags)
{
    SigAction sa{};
    sa.handler = handler;
    sa.flags = flags;
    SetRestorer(sa);
    return sa;
}

[[noreturn]] static void EndBySignal(int sig)
{
    SetSigAction(sig, ActionOf(SIG_DFL, 0));
    ChangeSignalMask(SIG_UNBLOCK, sig);
    RaiseInThisThread(sig);
    do_exitprocess(128 + sig);  // reached where the signal is ignored: as a PID namespace's init
}

static void FaultSignal(int sig, SigInfo* si, void* context)
{
    static volatile int faults = 0;
    if (si->code <= 0)
        EndBySignal(sig);
    uint16_t code = FaultCode(sig, *si, ContextSp(context));
    // The handler's own stack overflowed into its guard page. The kernel has
    // put this call at the top of that stack, over the report in progress:
    // nothing of it can be resumed.
    if (sig == SIGSEGV && InAltStackGuard(*si))
        do_exitprocess(202);
    // A report that keeps faulting outside the guard ends the process.
    faults = faults + 1;
    if (faults > FaultLimit)
        do_exitprocess(code);
    OnFault(code, reinterpret_cast<void*>(ContextPc(context)), FaultFrame(context, code == 202));
}

// The policy for signals raised by a failing write, in this one place: each
// is ignored, so the write fails with an error number instead and the
// channel reports it like any other failed write (101). SIGPIPE: a write
// into a pipe nobody reads (EPIPE). SIGXFSZ: a write beyond the file-size
// limit, RLIMIT_FSIZE (EFBIG). Where the action cannot be set, the signal is
// blocked instead: the write fails all the same, and the signal stays
// pending until the process ends.
static const int WriteFailureSignals[] = {SIGPIPE, SIGXFSZ};

void do_installfaulthandler(FaultFunc onfault)
{
    OnFault = onfault;
    SetUpAltStack();
    // SA_NODEFER: a fault inside the report (the guarded frame walk) must
    // reach the handler again rather than kill the process.
    SigAction fault = ActionOf(reinterpret_cast<uintptr_t>(&FaultSignal), SA_SIGINFO | SA_ONSTACK | SA_NODEFER);
    for (int sig : FaultSignals)
        SetSigAction(sig, fault);
    for (int sig : WriteFailureSignals)
        if (SetSigAction(sig, ActionOf(SIG_IGN, 0)) != 0)
            ChangeSignalMask(SIG_BLOCK, sig);
}
