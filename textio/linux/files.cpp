// Files over the kernel's file calls. An interrupted call is made again.
#include "textio/linux/errors.h"
#include "textio/linux/syscall.h"
#include "textio/os.h"
#include "textio/textio.h"

using namespace kernel;

static bool IsDirectory(int fd)
{
    Statx st;
    return FdStatx(fd, STATX_TYPE, st) == 0 && (st.mode & S_IFMT) == S_IFDIR;
}

void do_open(TextRec& t, const char* name, int request)
{
    t.Handle = UnusedHandle;
    int flags = O_NOCTTY | (request == OpenRead ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC);
    long fd;
    do
        fd = OpenAt(name, flags, 0666);
    while (fd == -EINTR);
    if (fd < 0) {
        StoreOSError(fd, request != OpenRead);
        return;
    }
    // A directory opens for reading here but not on the home platform.
    if (request == OpenRead && IsDirectory(static_cast<int>(fd))) {
        Close(static_cast<int>(fd));
        Errno2InOutRes(5);
        return;
    }
    t.Handle = fd;
}

int64_t do_read(int64_t h, uint8_t* buffer, int64_t n)
{
    long count;
    do
        count = Read(static_cast<int>(h), buffer, static_cast<size_t>(n));
    while (count == -EINTR);
    if (count < 0) {
        StoreOSError(count, false);
        return 0;
    }
    return count;
}

int64_t do_write(int64_t h, const uint8_t* buffer, int64_t n)
{
    long count = Write(static_cast<int>(h), buffer, static_cast<size_t>(n));
    if (count < 0) {
        StoreOSError(count, true);
        return 0;
    }
    return count;
}

void do_close(int64_t h)
{
    if (!do_isdevice(h))
        Close(static_cast<int>(h));
}
