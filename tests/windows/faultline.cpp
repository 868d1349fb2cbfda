// A main program with line information that faults at a known line: a store
// through a null pointer that is the first instruction of its line, so the
// line before it ends just below the faulting address.
#include "tests/windows/faultline.h"
#include "runtime/runerror.h"
#include "textio/os.h"

namespace {

int* volatile Nowhere = nullptr;
volatile int Sink;

[[gnu::noinline]] void StoreThroughNull()
{
    int* target = Nowhere;
    Sink = 1;
    // The pointer is in a register; the store alone makes up the next line.
    asm volatile("" : "+r"(target));
    asm volatile("movl $2, (%0)" : : "r"(target) : "memory");
    static_assert(__LINE__ - 1 == FaultLine, "tests/windows/faultline.h names the store's line");
}

[[noreturn]] void FaultMain()
{
    InitializeUnits();
    StoreThroughNull();
    Halt(99);
}

void FaultToRunError(uint16_t code, void* address, void* frame)
{
    HandleFaultAddrFrame(code, address, frame);
}

}  // namespace

int main()
{
    do_installfaulthandler(FaultToRunError);
    do_callmain(FaultMain);
}
