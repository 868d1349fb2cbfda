// A stand-in main program over the real run-time and process entry. It
// reads two values from "probe.in", a depth and a width, and writes a "7"
// right-aligned in a field of that width to "probe.out". A negative depth
// closes "probe.out" and ends normally; otherwise it leaves the file open,
// calls itself depth levels deep and there fails a check on a missing file,
// so the report walks a frame chain of depth + 2 frames. A depth of -2
// writes, in place of the 7, the address of the fault handler's guard page
// (0 when it has none), as the program's own start-up laid it out. A depth
// of -3, on x86-64, divides 1 by 0 in single precision with the processor's
// divide-by-zero exception unmasked, before anything is written; elsewhere
// it writes 0 in place of the 7.
#include "solver/main.h"

#include "runtime/runerror.h"
#include "textio/linux/faults.h"
#include "textio/textio.h"

static TextRec F, G, H;
static int64_t Depth, Width;
static volatile int64_t Sink;

[[gnu::noinline]] static void Descend(int64_t depth)
{
    if (depth > 0) {
        Descend(depth - 1);
        Sink = depth;  // keeps the call a call, with a frame of its own
        return;
    }
    Assign(H, "missing.in");
    Reset(H);
    IOCheck();  // check: missing
}

// Divides with the trap unmasked, so the division faults: true only should
// it not. False on a processor the probe has no such division for.
[[gnu::noinline]] static bool DivideFloatByZero()
{
#if defined(__x86_64__)
    uint32_t mxcsr = 0;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    mxcsr &= ~(uint32_t{1} << 9);  // ZM, the divide-by-zero mask
    asm volatile("ldmxcsr %0" : : "m"(mxcsr));
    float x = 1, zero = 0;
    asm volatile("divss %1, %0" : "+x"(x) : "x"(zero));  // check: float
    Sink = static_cast<int64_t>(x);
    return true;
#else
    return false;
#endif
}

void program::main()
{
    InitializeUnits();

    Assign(F, "probe.in");
    Reset(F);
    IOCheck();
    Depth = ReadSigned(F);
    IOCheck();
    Width = ReadSigned(F);
    IOCheck();
    Close(F);
    IOCheck();

    if (Depth == -3 && DivideFloatByZero())
        Do_Exit();

    Assign(G, "probe.out");
    Rewrite(G);
    IOCheck();
    WriteUnsigned(G, static_cast<int32_t>(Width), Depth == -2 ? AltStackGuardPage() : Depth == -3 ? 0 : 7);
    WriteEnd(G);
    IOCheck();

    if (Depth < 0) {
        Close(G);
        IOCheck();
        Do_Exit();
    }
    Descend(Depth);
    Do_Exit();
}
