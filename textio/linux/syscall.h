#pragma once
// The system calls of the Linux layer over the processor's raw call. Each
// returns the kernel's result: >= 0, or -errno. The constants and records
// here are the same on every 64-bit Linux processor this layer supports;
// the sigaction record (SigAction) is the processor's (processor.h).
// They carry the kernel's names, so this header does not go together with
// the C library's headers, which define the same names as macros.
#include <cstddef>
#include <cstdint>

#include "textio/linux/processor.h"
#include "textio/linux/signals.h"

namespace kernel {

// ---- errno values ----
inline constexpr int EPERM = 1, ENOENT = 2, EINTR = 4, EIO = 5, EBADF = 9, EACCES = 13, EBUSY = 16, EEXIST = 17,
                     ENOTDIR = 20, EISDIR = 21, EINVAL = 22, ENFILE = 23, EMFILE = 24, ETXTBSY = 26, EFBIG = 27,
                     ENOSPC = 28, EROFS = 30, EPIPE = 32, ENAMETOOLONG = 36, ENOSYS = 38, ENOTEMPTY = 39,
                     ELOOP = 40, EDQUOT = 122;

// ---- Files ----
inline constexpr int O_RDONLY = 0, O_WRONLY = 01, O_CREAT = 0100, O_NOCTTY = 0400, O_TRUNC = 01000,
                     O_NONBLOCK = 04000, O_CLOEXEC = 02000000;
inline constexpr int F_GETFD = 1;
inline constexpr int AT_FDCWD = -100, AT_EMPTY_PATH = 0x1000;
struct PollFd {
    int32_t fd;
    int16_t events;
    int16_t revents;
};
inline constexpr int16_t POLLNVAL = 0x20;  // the descriptor is not open

// statx's record. The device numbers are always filled in; the other
// fields as the mask asks.
struct Statx {
    uint32_t mask;
    uint32_t blksize;
    uint64_t attributes;
    uint32_t nlink, uid, gid;
    uint16_t mode;
    uint16_t spare0;
    uint64_t ino;
    uint64_t size;
    uint64_t blocks;
    uint64_t attributesMask;
    uint64_t times[8];  // access, birth, change, modification: seconds, nanoseconds
    uint32_t rdevMajor, rdevMinor, devMajor, devMinor;
    uint64_t spare[14];
};
static_assert(offsetof(Statx, mode) == 28 && offsetof(Statx, ino) == 32 && offsetof(Statx, size) == 40 &&
              offsetof(Statx, devMajor) == 136);
static_assert(sizeof(Statx) == 256);
inline constexpr uint32_t STATX_TYPE = 0x1, STATX_MTIME = 0x40, STATX_CTIME = 0x80, STATX_INO = 0x100,
                          STATX_SIZE = 0x200;
inline constexpr uint16_t S_IFMT = 0170000, S_IFDIR = 0040000, S_IFREG = 0100000;

inline long OpenAt(const char* path, int flags, int mode)
{
    return Syscall(nr::openat, AT_FDCWD, reinterpret_cast<long>(path), flags, mode);
}
inline long Read(int fd, void* buffer, size_t n)
{
    return Syscall(nr::read, fd, reinterpret_cast<long>(buffer), static_cast<long>(n));
}
inline long Write(int fd, const void* buffer, size_t n)
{
    return Syscall(nr::write, fd, reinterpret_cast<long>(buffer), static_cast<long>(n));
}
inline long Close(int fd)
{
    return Syscall(nr::close, fd);
}
inline long Ftruncate(int fd, long size)
{
    return Syscall(nr::ftruncate, fd, size);
}
inline long FdStatx(int fd, uint32_t mask, Statx& st)
{
    return Syscall(nr::statx, fd, reinterpret_cast<long>(""), AT_EMPTY_PATH, mask, reinterpret_cast<long>(&st));
}
inline long Fstat(int fd, KernelStat& st)
{
    return Syscall(nr::fstat, fd, reinterpret_cast<long>(&st));
}
inline long Fcntl(int fd, int command)
{
    return Syscall(nr::fcntl, fd, command);
}
// Polls without waiting.
inline long PollNow(PollFd* fds, unsigned long n)
{
    const int64_t zero[2] = {0, 0};  // timespec
    return Syscall(nr::ppoll, reinterpret_cast<long>(fds), static_cast<long>(n), reinterpret_cast<long>(zero),
                   0, 0);
}
inline long ReadLink(const char* path, char* buffer, size_t cap)
{
    return Syscall(nr::readlinkat, AT_FDCWD, reinterpret_cast<long>(path), reinterpret_cast<long>(buffer),
                   static_cast<long>(cap));
}

// ---- Memory ----
inline constexpr int PROT_NONE = 0, PROT_READ = 1, PROT_WRITE = 2;
inline constexpr int MAP_PRIVATE = 0x02, MAP_ANONYMOUS = 0x20;
// No processor this layer supports has pages smaller than 4 KiB; each
// names its largest (processor.h). The kernel tells a process the size of
// its pages in the auxiliary vector (AT_PAGESZ).
inline constexpr size_t SmallestPageSize = 4096;

// Returns the address, or -errno as a value in the last page of the address space.
inline long Mmap(void* at, size_t size, int prot, int flags, int fd, long offset)
{
    return Syscall(nr::mmap, reinterpret_cast<long>(at), static_cast<long>(size), prot, flags, fd, offset);
}
inline bool MmapFailed(long result)
{
    return result < 0 && result > -4096;
}
inline long Munmap(const void* at, size_t size)
{
    return Syscall(nr::munmap, reinterpret_cast<long>(at), static_cast<long>(size));
}
inline long Mprotect(void* at, size_t size, int prot)
{
    return Syscall(nr::mprotect, reinterpret_cast<long>(at), static_cast<long>(size), prot);
}

// ---- Signals ----
inline constexpr unsigned long SA_SIGINFO = 0x4, SA_RESTORER = 0x04000000, SA_ONSTACK = 0x08000000,
                               SA_NODEFER = 0x40000000;
inline constexpr uintptr_t SIG_DFL = 0, SIG_IGN = 1;
inline constexpr int SEGV_MAPERR = 1, SEGV_ACCERR = 2, FPE_INTDIV = 1;

struct SigInfo {
    int32_t signo;
    int32_t errnum;
    int32_t code;  // > 0: raised by the processor or the kernel; <= 0: sent by a process
    int32_t pad;
    void* addr;  // the faulting address, for the fault signals
};
struct SigStack {
    void* sp;
    int32_t flags;
    size_t size;
};

inline long SetSigAction(int sig, const SigAction& sa)
{
    return Syscall(nr::rt_sigaction, sig, reinterpret_cast<long>(&sa), 0, sizeof sa.mask);
}
inline constexpr int SIG_BLOCK = 0, SIG_UNBLOCK = 1;
inline long ChangeSignalMask(int how, int sig)
{
    uint64_t mask = uint64_t{1} << (sig - 1);
    return Syscall(nr::rt_sigprocmask, how, reinterpret_cast<long>(&mask), 0, sizeof mask);
}
inline long RaiseInThisThread(int sig)
{
    return Syscall(nr::tgkill, Syscall(nr::getpid), Syscall(nr::gettid), sig);
}
inline long SetSigAltStack(const SigStack& ss)
{
    return Syscall(nr::sigaltstack, reinterpret_cast<long>(&ss), 0);
}

// ---- Process ----
inline constexpr uint64_t AT_NULL = 0, AT_PAGESZ = 6, AT_ENTRY = 9;

// The program has one thread, so when exit_group is refused, exit ends the
// process all the same. Where both are refused (a sandbox's filter), SIGKILL
// ends it: the kernel delivers it whatever the handlers and the signal mask.
// A process id that cannot be had is never passed on, as kill takes 0 and
// -1 for whole groups of processes. Where no signal can be sent either, the
// process waits in a call that sleeps until a signal, and again after each:
// whoever refused its end must end it, and it burns no processor time until
// then. Nothing here reads the program's data, as the start-up may end
// before its relocations are applied.
[[noreturn]] inline void ExitGroup(int status)
{
    Syscall(nr::exit_group, status);
    Syscall(nr::exit, status);
    long pid = Syscall(nr::getpid);
    if (pid > 0) {
        Syscall(nr::kill, pid, SIGKILL);
        Syscall(nr::tgkill, pid, Syscall(nr::gettid), SIGKILL);
    }
    for (;;)
        Syscall(nr::ppoll, 0, 0, 0, 0, 0);  // no descriptors, no timeout, the mask as it is
}

}  // namespace kernel
