#include "textio/os.h"

// Every routine of the Linux program keeps the classic frame: the caller's
// frame at the frame pointer, the return address just above it. The Linux
// build has no table-based unwind information; the Windows build has it, and
// reads its frames in textio/windows/frames.cpp.
void do_readframe(void* frame, void*& address, void*& next)
{
    void* const volatile* slots = static_cast<void* const volatile*>(frame);
    next = slots[0];
    address = slots[1];
}
