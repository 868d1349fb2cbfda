// A main program with line information that faults at a known place, chosen
// by its argument:
//   (none)    a store through a null pointer that is the first instruction
//             of its line, so the line before it ends just below the
//             faulting address;
//   outside   a store through a bad pointer inside a system routine, which
//             has no handler of its own for it;
//   overflow  a stack overflow in the stack probe, called by a routine
//             whose frame is larger than a page.
#include "tests/windows/win32.h"

#include <cstring>

#include "runtime/runerror.h"
#include "tests/windows/faultline.h"
#include "textio/os.h"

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
