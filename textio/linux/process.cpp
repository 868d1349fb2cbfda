// The process: standard handles, its end, and the call of the main program.
#include "textio/linux/stubs.h"
#include "textio/linux/syscall.h"
#include "textio/os.h"

using namespace kernel;

// A standard descriptor the process was started without is UnusedHandle, so
// a file that a later open gives that number is never taken for a device.
void do_stdhandles(int64_t& in, int64_t& out, int64_t& err)
{
    int64_t* handles[3] = {&in, &out, &err};
    for (int fd = 0; fd < 3; fd++)
        *handles[fd] = Fcntl(fd, F_GETFD) < 0 ? UnusedHandle : fd;
}

void do_exitprocess(int32_t status)
{
    ExitGroup(status);
}

void do_callmain(void (*main)())
{
    CallWithEmptyFrameChain(main);
}
