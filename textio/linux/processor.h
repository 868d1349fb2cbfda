#pragma once
// The processor-specific part of the Linux layer. Everything else under
// textio/linux/ is the same source on every processor; a new processor adds
// one folder textio/linux/<processor>/ and a line below.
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
//   - KernelStat: fstat's record (dev, ino, mode, size, mtime, mtimeNsec,
//     ctime, ctimeNsec).
//   - FaultSignals: the signals by which the processor reports a fault
//     (each becomes a run-time error; a signal other than SIGFPE and
//     SIGSEGV gives 216).
//   - RelativeRelocation: the ELF relocation type "base + addend".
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
//   - ContextPc / ContextSp / ContextFrame(const void* ucontext): the
//     program counter, stack pointer and frame pointer of the interrupted
//     code, read from the signal handler's ucontext.
//   - GuardSlots, GuardActiveOffset: the size of the guard's register
//     block (GuardBlock, stubs.h) and the offset of its active flag.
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
//   - SignalRestorer: the rt_sigreturn stub named by SA_RESTORER.
//   - GuardedCall(fn, arg) / GuardUnwind(): the guard's own register save
//     and restore over the block GuardState (stubs.h): the registers a call
//     preserves, the stack pointer and the return address. GuardedCall sets
//     GuardState.active while fn runs and returns true; GuardUnwind clears
//     it and makes GuardedCall return false.

#if defined(__x86_64__)
#include "textio/linux/x86_64/kernel.h"
#elif defined(__aarch64__)
#include "textio/linux/aarch64/kernel.h"
#else
#error "no Linux layer for this processor"
#endif
