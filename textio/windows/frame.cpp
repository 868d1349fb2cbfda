// The frame walk's one read. Every routine of the program keeps the x86-64
// frame record at its frame pointer: the caller's frame pointer there, the
// return address in the word above it. The program is built without
// table-based unwind information; with it, the compiler would point the
// frame pointer into the middle of larger frames instead.
#include "textio/os.h"

void do_readframe(void* frame, void*& address, void*& next)
{
    void* const volatile* fp = static_cast<void* const volatile*>(frame);
    next = fp[0];
    address = fp[1];
}
