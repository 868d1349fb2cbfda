#pragma once
// Linux on x86-64: the raw system call, its numbers, and where the signal
// context keeps the interrupted registers. Included through processor.h.
#include <cstddef>
#include <cstdint>

#include "textio/linux/signals.h"

namespace kernel {

// The kernel takes the number in rax and the arguments in rdi, rsi, rdx,
// r10, r8, r9; it returns in rax and overwrites rcx and r11.
inline long Syscall(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0)
{
    register long r10 asm("r10") = d;
    register long r8 asm("r8") = e;
    register long r9 asm("r9") = f;
    long result;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8), "r"(r9)
                 : "rcx", "r11", "memory");
    return result;
}

namespace nr {
inline constexpr long read = 0;
inline constexpr long write = 1;
inline constexpr long close = 3;
inline constexpr long fstat = 5;
inline constexpr long mmap = 9;
inline constexpr long mprotect = 10;
inline constexpr long munmap = 11;
inline constexpr long rt_sigaction = 13;
inline constexpr long rt_sigprocmask = 14;
inline constexpr long rt_sigreturn = 15;
inline constexpr long getpid = 39;
inline constexpr long exit = 60;
inline constexpr long kill = 62;
inline constexpr long fcntl = 72;
inline constexpr long ftruncate = 77;
inline constexpr long sigaltstack = 131;
inline constexpr long gettid = 186;
inline constexpr long exit_group = 231;
inline constexpr long tgkill = 234;
inline constexpr long openat = 257;
inline constexpr long readlinkat = 267;
inline constexpr long ppoll = 271;
inline constexpr long statx = 332;
}  // namespace nr

// fstat's record, the older call statx replaced; the fields the layer reads.
struct KernelStat {
    uint64_t dev, ino, nlink;
    uint32_t mode, uid, gid, pad0;
    uint64_t rdev;
    int64_t size, blksize, blocks;
    uint64_t atime, atimeNsec, mtime, mtimeNsec, ctime, ctimeNsec;
    int64_t unused[3];
};
static_assert(sizeof(KernelStat) == 144);

// The kernel's sigaction record, with the restorer SA_RESTORER names; the
// mask is one 64-bit word.
struct SigAction {
    uintptr_t handler;
    unsigned long flags;
    void (*restorer)();
    uint64_t mask;
};

// The signals by which the processor reports a fault. Integer division by
// zero faults (SIGFPE).
inline constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
inline constexpr bool IntegerDivisionTraps = true;

inline constexpr uint32_t RelativeRelocation = 8;  // R_X86_64_RELATIVE
inline constexpr uint32_t SymbolicRelocation = 1;  // R_X86_64_64

// The kernel's pages are 4 KiB on x86-64, whatever the kernel.
inline constexpr size_t LargestPageSize = 4096;

// The frame record at the frame pointer (rbp), in words from it: the
// caller's rbp there, the return address the call pushed just above it.
inline constexpr int FrameRecordNext = 0;
inline constexpr int FrameRecordReturn = 1;
// With -mno-omit-leaf-frame-pointer a routine that calls nothing keeps the
// same record.
inline constexpr bool LeafKeepsReturn = true;

// ucontext: uc_flags, uc_link, uc_stack (24 bytes), then the saved general
// registers from offset 40 in the order r8-r15, rdi, rsi, rbp, rbx, rdx,
// rax, rcx, rsp, rip.
inline uint64_t ContextRegister(const void* ucontext, int index)
{
    return static_cast<const uint64_t*>(ucontext)[5 + index];
}
inline uintptr_t ContextFrame(const void* ucontext)
{
    return ContextRegister(ucontext, 10);
}
inline uintptr_t ContextSp(const void* ucontext)
{
    return ContextRegister(ucontext, 15);
}
inline uintptr_t ContextPc(const void* ucontext)
{
    return ContextRegister(ucontext, 16);
}
// A call keeps the return address on the stack: there is no return register.
inline uintptr_t ContextReturn(const void*)
{
    return 0;
}

// The size of GuardState's register block and where its active flag lies;
// the layout of the block is stated once, in stubs.cpp.
inline constexpr int GuardSlots = 8;
inline constexpr int GuardActiveOffset = 64;

}  // namespace kernel
