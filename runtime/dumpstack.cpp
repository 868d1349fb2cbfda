#include "runtime/runerror.h"
#include "textio/os.h"
#include "textio/textio.h"

uint16_t Max_Frame_Dump = 8;

struct FrameWalk {
    TextRec* t;
    void* bp;
};

// Each frame must lie above the previous one; the walk stops at a null
// return address or caller frame, and after 9 lines on a device, 257 else.
static void WalkFrames(void* arg)
{
    FrameWalk& w = *static_cast<FrameWalk*>(arg);
    uintptr_t bp = reinterpret_cast<uintptr_t>(w.bp);
    uintptr_t prev = bp - 1;
    bool device = do_isdevice(w.t->Handle);
    for (unsigned count = 0; bp > prev;) {
        void* address;
        void* next;
        do_readframe(reinterpret_cast<void*>(bp), address, next);
        if (address == nullptr)
            return;
        WriteString(*w.t, 0, BackTraceStrFunc(address));
        WriteLineEnd(*w.t);
        if (next == nullptr)
            return;
        count++;
        if ((count > Max_Frame_Dump && device) || count > 256)
            return;
        prev = bp;
        bp = reinterpret_cast<uintptr_t>(next);
    }
}

// A fault or run-time error during the walk ends the walk quietly.
void Dump_Stack(TextRec& t, void* bp)
{
    FrameWalk w{&t, bp};
    do_guarded(WalkFrames, &w);
}
