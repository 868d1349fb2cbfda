// The process: standard handles, its end, and the call of the main program.
#include "textio/linux/stubs.h"
#include "textio/linux/syscall.h"
#include "textio/os.h"

using namespace kernel;

// A standard descriptor the process was started without is UnusedHandle, so
// a file that a later open gives that number is never taken for a device.
// One poll asks after all three; a poll of more descriptors than
// RLIMIT_NOFILE allows fails (EINVAL), and then each is asked on its own. A
// descriptor that neither call shows open counts as closed.
void do_stdhandles(int64_t& in, int64_t& out, int64_t& err)
{
    PollFd fds[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    bool polled = PollNow(fds, 3) >= 0;
    int64_t* handles[3] = {&in, &out, &err};
    for (int fd = 0; fd < 3; fd++) {
        bool open = polled ? (fds[fd].revents & POLLNVAL) == 0 : Fcntl(fd, F_GETFD) >= 0;
        *handles[fd] = open ? fd : UnusedHandle;
    }
}

void do_exitprocess(int32_t status)
{
    ExitGroup(status);
}

void do_callmain(void (*main)())
{
    CallWithEmptyFrameChain(main);
}
