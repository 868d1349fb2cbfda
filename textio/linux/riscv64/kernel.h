#pragma once
// Linux on RISC-V 64: the raw system call, its numbers, and where the signal
// context keeps the interrupted registers. Included through processor.h.
#include <cstddef>
#include <cstdint>

#include "textio/linux/generic.h"
#include "textio/linux/signals.h"

namespace kernel {

// The kernel takes the number in a7 and the arguments in a0-a5; it returns
// in a0 and preserves every other register.
inline long Syscall(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0)
{
    register long a7 asm("a7") = number;
    register long a0 asm("a0") = a;
    register long a1 asm("a1") = b;
    register long a2 asm("a2") = c;
    register long a3 asm("a3") = d;
    register long a4 asm("a4") = e;
    register long a5 asm("a5") = f;
    asm volatile("ecall" : "+r"(a0) : "r"(a7), "r"(a1), "r"(a2), "r"(a3), "r"(a4), "r"(a5) : "memory");
    return a0;
}

// The kernel's sigaction record. RISC-V has no SA_RESTORER: a handler
// returns through the kernel's own return path, and the record has no
// restorer field (the mask follows the flags). The mask is one 64-bit word.
struct SigAction {
    uintptr_t handler;
    unsigned long flags;
    uint64_t mask;
};

// The signals by which the processor reports a fault, SIGTRAP for a
// breakpoint instruction (ebreak, which is what the compiler emits for a
// trap). Integer division never faults: a quotient by zero has every bit
// set.
inline constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
inline constexpr bool IntegerDivisionTraps = false;

inline constexpr uint32_t RelativeRelocation = 3;  // R_RISCV_RELATIVE
inline constexpr uint32_t SymbolicRelocation = 2;  // R_RISCV_64

// A kernel's pages are 4 KiB; the handler's area makes room for pages of
// up to 64 KiB, as a kernel built for larger ones would have.
inline constexpr size_t LargestPageSize = 64 * 1024;

// The frame pointer (s0) points just above the record, at the caller's
// stack pointer: the return address (ra) one word below it, the caller's
// s0 two words below. A routine that calls nothing saves s0 alone, in the
// return address's slot, and leaves the return address in ra.
inline constexpr int FrameRecordNext = -2;
inline constexpr int FrameRecordReturn = -1;
inline constexpr bool LeafKeepsReturn = false;

// ucontext: uc_flags, uc_link, uc_stack (24 bytes), uc_sigmask (8) and 120
// bytes of room for a larger mask, then the sigcontext at 176, whose
// general registers are pc, then x1-x31: ra, sp, gp, tp, t0-t2, s0, ...
inline uint64_t ContextWord(const void* ucontext, int index)
{
    return static_cast<const uint64_t*>(ucontext)[index];
}
inline constexpr int ContextPcWord = 176 / 8;
inline uintptr_t ContextPc(const void* ucontext)
{
    return ContextWord(ucontext, ContextPcWord);
}
inline uintptr_t ContextReturn(const void* ucontext)
{
    return ContextWord(ucontext, ContextPcWord + 1);
}
inline uintptr_t ContextSp(const void* ucontext)
{
    return ContextWord(ucontext, ContextPcWord + 2);
}
inline uintptr_t ContextFrame(const void* ucontext)
{
    return ContextWord(ucontext, ContextPcWord + 8);
}

// GuardState (stubs.h) as stubs.cpp uses it: s0-s11, ra (the return
// address), the stack pointer, fs0-fs11, then the active flag.
inline constexpr int GuardSlots = 26;
inline constexpr int GuardActiveOffset = 208;

}  // namespace kernel
