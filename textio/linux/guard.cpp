// The guard over the processor's register save and restore (stubs.h).
// Unwinding works from a signal handler too: the fault signals are not
// blocked while their handler runs (SA_NODEFER) and the kernel keeps no
// other state about a handler that never returns, so nothing needs
// restoring beyond the registers.
#include "textio/linux/stubs.h"
#include "textio/os.h"

bool do_guarded(void (*fn)(void*), void* arg)
{
    return GuardedCall(fn, arg);
}

bool do_inguard()
{
    return GuardState.active != 0;
}

void do_unwindguard()
{
    GuardUnwind();
}
