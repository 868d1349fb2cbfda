#include "textio/os.h"

int64_t StdInputHandle = UnusedHandle;
int64_t StdOutputHandle = UnusedHandle;
int64_t StdErrorHandle = UnusedHandle;

// A standard handle is a device even when redirected to a file or a pipe; a
// file opened by name never is. A standard handle the process was started
// without is captured as UnusedHandle, so UnusedHandle itself then counts as
// a device: that is what keeps the report's walk on a closed standard output
// (its channel's Handle is UnusedHandle) under the 9-line limit. A failed
// open also leaves UnusedHandle, but such a channel gets no flush slot, as
// the open checks InOutRes first.
bool do_isdevice(int64_t h)
{
    return h == StdInputHandle || h == StdOutputHandle || h == StdErrorHandle;
}
