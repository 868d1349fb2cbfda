#pragma once
// Linux on AArch64: the raw system call, its numbers, and where the signal
// context keeps the interrupted registers. Included through processor.h.
#include <cstddef>
#include <cstdint>

#include "textio/linux/signals.h"

namespace kernel {

// The kernel takes the number in x8 and the arguments in x0-x5; it returns
// in x0 and preserves every other register.
inline long Syscall(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0)
{
    register long x8 asm("x8") = number;
    register long x0 asm("x0") = a;
    register long x1 asm("x1") = b;
    register long x2 asm("x2") = c;
    register long x3 asm("x3") = d;
    register long x4 asm("x4") = e;
    register long x5 asm("x5") = f;
    asm volatile("svc #0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3), "r"(x4), "r"(x5) : "memory");
    return x0;
}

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

// The signals by which the processor reports a fault, SIGTRAP for a
// breakpoint instruction (brk, which is what the compiler emits for a
// trap). Integer division never faults.
inline constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

inline constexpr uint32_t RelativeRelocation = 1027;  // R_AARCH64_RELATIVE

// A kernel is built for pages of 4, 16 or 64 KiB; the program runs on any.
inline constexpr size_t LargestPageSize = 64 * 1024;

// The frame record at the frame pointer (x29), in words from it: the
// caller's x29 there, the saved link register x30 (the return address)
// just above it.
inline constexpr int FrameRecordNext = 0;
inline constexpr int FrameRecordReturn = 1;

// ucontext: uc_flags, uc_link, uc_stack (24 bytes), uc_sigmask (8) and 120
// bytes of room for a larger mask, then the 16-aligned sigcontext at 176:
// fault_address, x0-x30, sp, pc, pstate.
inline uint64_t ContextWord(const void* ucontext, int index)
{
    return static_cast<const uint64_t*>(ucontext)[index];
}
inline constexpr int ContextX0 = 176 / 8 + 1;
inline uintptr_t ContextFrame(const void* ucontext)
{
    return ContextWord(ucontext, ContextX0 + 29);
}
inline uintptr_t ContextSp(const void* ucontext)
{
    return ContextWord(ucontext, ContextX0 + 31);
}
inline uintptr_t ContextPc(const void* ucontext)
{
    return ContextWord(ucontext, ContextX0 + 32);
}

// GuardState (stubs.h) as stubs.cpp uses it: x19-x28, x29, x30 (the return
// address), the stack pointer, d8-d15, then the active flag.
inline constexpr int GuardSlots = 21;
inline constexpr int GuardActiveOffset = 168;

}  // namespace kernel
