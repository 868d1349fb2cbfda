// A file's type, identity, size, modification and change times. statx is the call of
// today's kernels; a kernel before it answers ENOSYS, and a sandbox that
// does not know it may answer ENOSYS, EPERM or EACCES. Then fstat, the call
// statx replaced, tells the same.
#include "textio/linux/status.h"

#include "textio/linux/syscall.h"

using namespace kernel;

void SplitStatDevice(uint64_t dev, uint32_t& major, uint32_t& minor)
{
    // No kernel sets the bits from 32 on: its numbers have a 12-bit major and a 20-bit minor.
    major = static_cast<uint32_t>((dev >> 8 & 0xFFF) | (dev >> 32 & 0xFFFFF000));
    minor = static_cast<uint32_t>((dev & 0xFF) | (dev >> 12 & 0xFFFFFF00));
}

static void FromStat(const KernelStat& k, FileStatus& st)
{
    st.mode = static_cast<uint16_t>(k.mode);
    SplitStatDevice(k.dev, st.devMajor, st.devMinor);
    st.ino = k.ino;
    st.size = static_cast<uint64_t>(k.size);
    st.mtime = static_cast<int64_t>(k.mtime);
    st.mtimeNsec = static_cast<uint32_t>(k.mtimeNsec);
    st.ctime = static_cast<int64_t>(k.ctime);
    st.ctimeNsec = static_cast<uint32_t>(k.ctimeNsec);
}

// statx's change time is times[4] (seconds) and times[5] (the low half:
// nanoseconds), its modification time times[6] and times[7].
static void FromStatx(const Statx& x, FileStatus& st)
{
    st.mode = x.mode;
    st.devMajor = x.devMajor;
    st.devMinor = x.devMinor;
    st.ino = x.ino;
    st.size = x.size;
    st.mtime = static_cast<int64_t>(x.times[6]);
    st.mtimeNsec = static_cast<uint32_t>(x.times[7]);
    st.ctime = static_cast<int64_t>(x.times[4]);
    st.ctimeNsec = static_cast<uint32_t>(x.times[5]);
}

bool StatusOf(int fd, FileStatus& st)
{
    Statx x;
    long result = FdStatx(fd, STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME, x);
    if (result == 0) {
        FromStatx(x, st);
        return true;
    }
    if (result != -ENOSYS && result != -EPERM && result != -EACCES)
        return false;
    KernelStat k;
    if (Fstat(fd, k) != 0)
        return false;
    FromStat(k, st);
    return true;
}
