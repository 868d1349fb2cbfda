// A main program with line information that faults or fails at a known
// place, chosen by its argument:
//   (none)    a store through a null pointer that is the first instruction
//             of its line, so the line before it ends just below the
//             faulting address;
//   outside   a store through a bad pointer inside a system routine, which
//             has no handler of its own for it;
//   overflow  a stack overflow in the stack probe, called by a routine
//             whose frame is larger than a page;
//   boundary  a store through a null pointer that is the first instruction
//             of a routine placed right at the end of the routine before
//             it, so the faulting address is that routine's end;
//   prologue  a load through a null pointer as the second instruction of a
//             prologue, after the frame pointer was pushed and before the
//             next register is pushed or the frame pointer set;
//   fill      a write statement that fills the buffer of a channel on a
//             full device exactly, then one that writes a byte more (under
//             Wine, whose drive Z: is the host's root).
#include "tests/windows/win32.h"

#include <cstring>

#include "runtime/runerror.h"
#include "tests/windows/faultline.h"
#include "textio/os.h"
#include "textio/textio.h"

namespace {

int* volatile Nowhere = nullptr;
volatile int Sink;
const char* Case = "";

[[gnu::noinline]] void StoreThroughNull()
{
    int* target = Nowhere;
    Sink = 1;
    // The pointer is in a register; the store alone makes up the next line.
    asm volatile("" : "+r"(target));
    asm volatile("movl $2, (%0)" : : "r"(target) : "memory");
    static_assert(__LINE__ - 1 == FaultLine, "tests/windows/faultline.h names the store's line");
}

// A routine with a frame unlike its neighbours' (registers saved, the frame
// pointer set 128 bytes up), and right after it, with no padding between,
// one that sets up no frame and faults on its first instruction.
[[gnu::noinline]] void BeforeBoundary(int index)
{
    volatile long pad[32];
    pad[index] = index;
    asm volatile("" ::: "rbx", "rsi", "rdi", "r12");
    Sink = static_cast<int>(pad[0]);
}

[[gnu::noinline, gnu::optimize("omit-frame-pointer", "align-functions=1")]] void StoreAtBoundary(int* target)
{
    *target = 2;
    static_assert(__LINE__ - 1 == BoundaryLine, "tests/windows/faultline.h names the store's line");
}

[[gnu::noinline]] void CallAtBoundary()
{
    StoreAtBoundary(Nowhere);
    Sink = 3;
}

// True when StoreAtBoundary begins where BeforeBoundary ends in the unwind
// data, as the boundary case needs.
bool BoundaryRoutinesAdjoin()
{
    DWORD64 base = 0;
    PRUNTIME_FUNCTION before =
        RtlLookupFunctionEntry(reinterpret_cast<DWORD64>(&BeforeBoundary), &base, nullptr);
    PRUNTIME_FUNCTION at = RtlLookupFunctionEntry(reinterpret_cast<DWORD64>(&StoreAtBoundary), &base, nullptr);
    return before != nullptr && at != nullptr && before->EndAddress == at->BeginAddress &&
           base + at->BeginAddress == reinterpret_cast<DWORD64>(&StoreAtBoundary);
}

}  // namespace

// The load stands for any fault that stops a prologue there, such as a
// stack overflow on the next push. The rest is an ordinary frame: rbx
// saved, 40 bytes allocated, the frame pointer set 32 bytes up.
extern "C" void FaultInPrologue(const int* source);
asm(R"(
    .text
    .globl FaultInPrologue
    .def FaultInPrologue; .scl 2; .type 32; .endef
    .seh_proc FaultInPrologue
FaultInPrologue:
    pushq %rbp
    .seh_pushreg %rbp
    movl (%rcx), %eax
    pushq %rbx
    .seh_pushreg %rbx
    subq $40, %rsp
    .seh_stackalloc 40
    leaq 32(%rsp), %rbp
    .seh_setframe %rbp, 32
    .seh_endprologue
    addq $40, %rsp
    popq %rbx
    popq %rbp
    ret
    .seh_endproc
)");

namespace {

[[gnu::noinline]] void CallPrologue()
{
    FaultInPrologue(Nowhere);
    Sink = 4;
}

// One write statement of `width` bytes, "x" right-aligned, and its check.
[[gnu::noinline]] void WriteStatement(TextRec& t, int32_t width)
{
    BoundedString x;
    x.len = 0;
    Append(x, "x");
    WriteString(t, width, x);
    WriteEnd(t);
    IOCheck();
}

// The first statement leaves the buffer full and undrained; the second's
// byte does not fit, so its drain fails on the full device (101).
[[gnu::noinline]] void FillThenOverflow()
{
    static TextRec full;
    Assign(full, "Z:\\dev\\full");
    Rewrite(full);
    IOCheck();
    WriteStatement(full, static_cast<int32_t>(TextBufferSize));
    WriteStatement(full, 1);
    static_assert(__LINE__ - 1 == OverflowLine, "tests/windows/faultline.h names the overflowing statement");
}

// GetSystemInfo writes its record where it is told.
[[gnu::noinline]] void CallOutside()
{
    GetSystemInfo(reinterpret_cast<SYSTEM_INFO*>(16));
    Sink = 2;
}

// Its frame takes 16 pages: the compiler calls the stack probe first.
[[gnu::noinline]] void LargeFrame()
{
    volatile char pad[16 * 4096];
    pad[0] = 1;
    Sink = pad[0];
}

// Small frames, each level calling LargeFrame: the stack overflows in the
// probe LargeFrame calls, below a run of Descend frames.
volatile int Limit = -1;
[[gnu::noinline]] void Descend(int depth)
{
    LargeFrame();
    if (depth != Limit)
        Descend(depth + 1);
    Sink = depth;
}

[[noreturn]] void FaultMain()
{
    InitializeUnits();
    if (std::strcmp(Case, "outside") == 0)
        CallOutside();
    else if (std::strcmp(Case, "overflow") == 0)
        Descend(0);
    else if (std::strcmp(Case, "boundary") == 0 && !BoundaryRoutinesAdjoin())
        Halt(98);
    else if (std::strcmp(Case, "boundary") == 0)
        CallAtBoundary();
    else if (std::strcmp(Case, "prologue") == 0)
        CallPrologue();
    else if (std::strcmp(Case, "fill") == 0)
        FillThenOverflow();
    else
        StoreThroughNull();
    Halt(99);
}

void FaultToRunError(uint16_t code, void* address, void* frame)
{
    HandleFaultAddrFrame(code, address, frame);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        Case = argv[1];
    do_installfaulthandler(FaultToRunError);
    do_callmain(FaultMain);
}
