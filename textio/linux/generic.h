#pragma once
// What the processors on the kernel's generic system-call table share (AArch64,
// RISC-V): the numbers of the calls the layer makes and fstat's record. A
// processor's kernel.h includes it; x86-64 has tables of its own.
#include <cstdint>

namespace kernel {

// The generic table: there is no open, stat or readlink, only the *at calls.
namespace nr {
inline constexpr long fcntl = 25;
inline constexpr long ftruncate = 46;
inline constexpr long openat = 56;
inline constexpr long close = 57;
inline constexpr long read = 63;
inline constexpr long write = 64;
inline constexpr long ppoll = 73;
inline constexpr long readlinkat = 78;
inline constexpr long fstat = 80;
inline constexpr long exit = 93;
inline constexpr long exit_group = 94;
inline constexpr long kill = 129;
inline constexpr long tgkill = 131;
inline constexpr long sigaltstack = 132;
inline constexpr long rt_sigaction = 134;
inline constexpr long rt_sigprocmask = 135;
inline constexpr long rt_sigreturn = 139;
inline constexpr long getpid = 172;
inline constexpr long gettid = 178;
inline constexpr long munmap = 215;
inline constexpr long mmap = 222;
inline constexpr long mprotect = 226;
inline constexpr long statx = 291;
}  // namespace nr

// fstat's record in the generic layout, the older call statx replaced; the
// fields the layer reads.
struct KernelStat {
    uint64_t dev, ino;
    uint32_t mode, nlink, uid, gid;
    uint64_t rdev, pad1;
    int64_t size;
    int32_t blksize, pad2;
    int64_t blocks;
    uint64_t atime, atimeNsec, mtime, mtimeNsec, ctime, ctimeNsec;
    uint32_t unused[2];
};
static_assert(sizeof(KernelStat) == 128);

}  // namespace kernel
