#include "textio/os.h"

// Every routine of the program keeps the classic x86-64 frame on both
// platforms: the caller's frame at the frame pointer, the return address just
// above it. The program is built without table-based unwind information;
// with it, the Windows compiler would point the frame pointer into the middle
// of larger frames instead.
void do_readframe(void* frame, void*& address, void*& next)
{
    void* const volatile* slots = static_cast<void* const volatile*>(frame);
    next = slots[0];
    address = slots[1];
}
