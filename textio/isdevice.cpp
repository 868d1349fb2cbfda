#include "textio/os.h"

int64_t StdInputHandle = UnusedHandle;
int64_t StdOutputHandle = UnusedHandle;
int64_t StdErrorHandle = UnusedHandle;

// A standard handle is a device even when redirected to a file or a pipe; a
// file opened by name never is.
bool do_isdevice(int64_t h)
{
    return h == StdInputHandle || h == StdOutputHandle || h == StdErrorHandle;
}
