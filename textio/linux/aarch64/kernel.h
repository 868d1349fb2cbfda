#pragma once
// Linux on AArch64: the raw system call, its numbers, and where the signal
// context keeps the interrupted registers. Included through processor.h.
#include <cstddef>
#include <cstdint>

#include "textio/linux/generic.h"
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

// The kernel's sigaction record, with the restorer SA_RESTORER names; the
// mask is one 64-bit word.
struct SigAction {
    uintptr_t handler;
    unsigned long flags;
    void (*restorer)();
    uint64_t mask;
};

// The signals by which the processor reports a fault, SIGTRAP for a
// breakpoint instruction (brk, which is what the compiler emits for a
// trap). Integer division never faults: a quotient by zero is 0.
inline constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
inline constexpr bool IntegerDivisionTraps = false;

inline constexpr uint32_t RelativeRelocation = 1027;  // R_AARCH64_RELATIVE
inline constexpr uint32_t SymbolicRelocation = 257;   // R_AARCH64_ABS64

// A kernel is built for pages of 4, 16 or 64 KiB; the program runs on any.
inline constexpr size_t LargestPageSize = 64 * 1024;

// The frame record at the frame pointer (x29), in words from it: the
// caller's x29 there, the saved link register x30 (the return address)
// just above it.
inline constexpr int FrameRecordNext = 0;
inline constexpr int FrameRecordReturn = 1;
// With -mno-omit-leaf-frame-pointer a routine that calls nothing keeps the
// same record.
inline constexpr bool LeafKeepsReturn = true;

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
// The link register, x30.
inline uintptr_t ContextReturn(const void* ucontext)
{
    return ContextWord(ucontext, ContextX0 + 30);
}

// GuardState (stubs.h) as stubs.cpp uses it: x19-x28, x29, x30 (the return
// address), the stack pointer, d8-d15, then the active flag.
inline constexpr int GuardSlots = 21;
inline constexpr int GuardActiveOffset = 168;

}  // namespace kernel
