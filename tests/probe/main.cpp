// A stand-in main program over the real run-time and process entry. It
// reads two values from "probe.in", a depth and a width, and writes a "7"
// right-aligned in a field of that width to "probe.out". A negative depth
// closes "probe.out" and ends normally; otherwise it leaves the file open,
// calls itself depth levels deep and there fails a check on a missing file,
// so the report walks a frame chain of depth + 2 frames. A depth of -2
// writes, in place of the 7, the address of the fault handler's guard page
// (0 when it has none), as the program's own start-up laid it out.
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

    Assign(G, "probe.out");
    Rewrite(G);
    IOCheck();
    WriteUnsigned(G, static_cast<int32_t>(Width), Depth == -2 ? AltStackGuardPage() : 7);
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
