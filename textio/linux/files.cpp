// Files over the kernel's file calls. No call here is made again on EINTR,
// as none can end with it: the only handlers the program installs, for the
// processor faults, never return to the code they interrupt, and a signal
// without a handler either ends the process or lets the kernel restart the
// call.
#include "textio/linux/errors.h"
#include "textio/linux/status.h"
#include "textio/linux/syscall.h"
#include "textio/os.h"
#include "textio/textio.h"

using namespace kernel;

// ---- The files open for reading ----

// Known by device and inode, so that Rewrite can refuse a file that is
// already open for input under another name (a hard link or a symlink), as
// the home platform's sharing rule does. The program reads one file; a
// reader beyond the table's capacity is not remembered.
struct OpenInput {
    int64_t fd;
    uint64_t ino;
    uint32_t devMajor, devMinor;
};
static OpenInput Inputs[8];
static int InputCount;

static bool IsOpenForInput(const FileStatus& st)
{
    for (int i = 0; i < InputCount; i++)
        if (Inputs[i].ino == st.ino && Inputs[i].devMajor == st.devMajor && Inputs[i].devMinor == st.devMinor)
            return true;
    return false;
}

static void RememberInput(long fd, const FileStatus& st)
{
    if (InputCount < static_cast<int>(sizeof Inputs / sizeof Inputs[0]))
        Inputs[InputCount++] = OpenInput{fd, st.ino, st.devMajor, st.devMinor};
}

static void ForgetInput(int64_t fd)
{
    for (int i = 0; i < InputCount; i++) {
        if (Inputs[i].fd == fd) {
            Inputs[i] = Inputs[--InputCount];
            return;
        }
    }
}

// ---- Opening ----

static uint16_t FileType(const FileStatus& st)
{
    return st.mode & S_IFMT;
}

static void Refuse(long fd, uint32_t oserror)
{
    Close(static_cast<int>(fd));
    Errno2InOutRes(oserror);
}

// A directory opens for reading here but not on the home platform. A file
// whose identity cannot be learnt is refused (5): Rewrite could not tell it
// from the output.
static bool AcceptInput(long fd)
{
    FileStatus st;
    if (!StatusOf(static_cast<int>(fd), st) || FileType(st) == S_IFDIR) {
        Refuse(fd, 5);
        return false;
    }
    RememberInput(fd, st);
    return true;
}

// The output is opened without truncation, checked against the files open
// for input (32: the home platform's sharing violation, an I/O result of
// 5), and only then truncated; one whose identity cannot be learnt is
// refused (5) untouched, as it might be the input. Devices, pipes and
// terminals have nothing to truncate.
static bool AcceptOutput(long fd)
{
    FileStatus st;
    if (!StatusOf(static_cast<int>(fd), st)) {
        Refuse(fd, 5);
        return false;
    }
    if (IsOpenForInput(st)) {
        Refuse(fd, 32);
        return false;
    }
    if (FileType(st) == S_IFREG && st.size != 0) {
        long result = Ftruncate(static_cast<int>(fd), 0);
        if (result != 0) {
            Close(static_cast<int>(fd));
            StoreOSError(result, true);
            return false;
        }
    }
    return true;
}

void do_open(TextRec& t, const char* name, int request)
{
    t.Handle = UnusedHandle;
    bool reading = request == OpenRead;
    int flags = O_NOCTTY | (reading ? O_RDONLY : O_WRONLY | O_CREAT);
    long fd = OpenAt(name, flags, 0666);
    if (fd < 0) {
        StoreOSError(fd, !reading);
        return;
    }
    if (reading ? AcceptInput(fd) : AcceptOutput(fd))
        t.Handle = fd;
}

// ---- Transfers ----

int64_t do_read(int64_t h, uint8_t* buffer, int64_t n)
{
    long count = Read(static_cast<int>(h), buffer, static_cast<size_t>(n));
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

bool do_close(int64_t h)
{
    if (do_isdevice(h))
        return true;
    ForgetInput(h);
    return Close(static_cast<int>(h)) == 0;
}
