#pragma once
// The processor-specific part of the Linux layer. Everything else under
// textio/linux/ is the same source on every processor; a new processor adds
// one folder textio/linux/<processor>/, a line below and its name in the
// list of processors, cmake/processors.cmake.
//
// Each folder provides exactly:
//
// kernel.h (included here), in namespace kernel:
//   - long Syscall(long number, long a = 0, ..., long f = 0): the raw system
//     call with up to six arguments; returns the kernel's result, >= 0 or
//     -errno. It never touches the C library's errno.
//   - namespace nr: the numbers of the calls the layer makes: read, write,
//     openat, close, statx, fstat, mmap, munmap, mprotect, readlinkat, ppoll,
//     fcntl, ftruncate, rt_sigaction, rt_sigprocmask, rt_sigreturn (made by
//     the restorer, stubs.cpp), sigaltstack, getpid, gettid, kill, tgkill,
//     exit_group, exit.
//     A processor on the kernel's generic table includes generic.h for
//     them and for KernelStat.
//   - KernelStat: fstat's record (dev, ino, mode, size, mtime, mtimeNsec,
//     ctime, ctimeNsec).
//   - SigAction: the kernel's sigaction record (handler, flags, mask, and
//     restorer where the kernel has SA_RESTORER: the layer sets one exactly
//     when the record has the field).
//   - FaultSignals: the signals by which the processor reports a fault
//     (each becomes a run-time error; a signal other than SIGFPE and
//     SIGSEGV gives 216).
//   - IntegerDivisionTraps: whether an integer division by zero faults.
//   - RelativeRelocation, SymbolicRelocation: the ELF relocation types
//     "base + addend" and "symbol + addend" (a 64-bit word), the two a
//     static position-independent program of the layer may hold.
//   - LargestPageSize: the largest page a kernel for the processor may have
//     (the fault handler's area holds a guard page of that size on its
//     boundary, faults.cpp).
//   - FrameRecordNext, FrameRecordReturn: where the frame record of a
//     routine lies, in words from its frame pointer: the caller's frame
//     pointer and the return address (the frame walk reads them,
//     frame.cpp). On x86-64 and AArch64 the record is {next, return} at the
//     frame pointer, 0 and 1; a processor whose frame pointer points above
//     the record (RISC-V: the return address at -1, the caller's at -2)
//     gives negative offsets.
//   - LeafKeepsReturn: whether a routine that calls nothing keeps the same
//     record. Where it does not (RISC-V: only the caller's frame pointer,
//     in the slot of the return address), the return register holds the
//     caller's return address, and a fault's report makes the caller's
//     record of the two (faultframe.cpp).
//     A fault in a routine that calls nothing names its caller's line only
//     while the routine's own frame is set up: between its prologue and
//     the restore of the caller's frame pointer. The compiler may schedule
//     that restore before the routine's last stores (RISC-V), and g++ keeps
//     no frame pointer at all in a routine that calls nothing and uses no
//     stack, whatever its flags (x86-64). The frame pointer then is the
//     caller's, and a fault there is reported from the faulting line
//     straight to the caller's caller.
//   - ContextPc / ContextSp / ContextFrame / ContextReturn(const void*
//     ucontext): the program counter, stack pointer, frame pointer and
//     return register (0 where a call keeps the return address on the
//     stack) of the interrupted code, read from the signal handler's
//     ucontext.
//   - GuardSlots, GuardActiveOffset: the size of the guard's register
//     block (GuardBlock, stubs.h) and the offset of its active flag.
//
// processor.cmake: what the build needs of the processor: its tool chain's
// prefix, Debian's name for it, its qemu-user program, the compiler's flags
// that keep a frame record in every routine, the link flags of a static
// PIE and the page sizes its tests run with (cmake/processors.cmake).
//
// entry.cpp (top-level assembly, linked into the release programs only):
//   - _start: clears the frame pointer, aligns the stack and calls
//     StartProgram(initial stack pointer, run-time address of _DYNAMIC or
//     null) (start.h). _DYNAMIC is referenced weakly and PC-relatively, as
//     nothing is relocated yet.
//
// stubs.cpp (assembly, linked into every program):
//   - CallWithEmptyFrameChain(fn): calls fn with a null frame pointer, so
//     that fn's saved caller frame is null; never returns.
//   - SignalRestorer: the rt_sigreturn stub named by SA_RESTORER (unused
//     where the record has no restorer).
//   - GuardedCall(fn, arg) / GuardUnwind(): the guard's own register save
//     and restore over the block GuardState (stubs.h): the registers a call
//     preserves, the stack pointer and the return address. GuardedCall sets
//     GuardState.active while fn runs and returns true; GuardUnwind clears
//     it and makes GuardedCall return false.
//
// teststubs.cpp (assembly, linked into the unit tests only):
//   - FaultWithFramePointer(frame): sets the frame pointer to frame and
//     stores to address 0, so that a fault's report walks from a frame
//     chain the test forged; never returns.

#if defined(__x86_64__)
#include "textio/linux/x86_64/kernel.h"
#elif defined(__aarch64__)
#include "textio/linux/aarch64/kernel.h"
#elif defined(__riscv) && __riscv_xlen == 64
#include "textio/linux/riscv64/kernel.h"
#else
#error "no Linux layer for this processor"
#endif
