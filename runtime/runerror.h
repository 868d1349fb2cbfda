#pragma once
#include <cstdint>

#include "textio/boundedstring.h"
#include "textio/textrec.h"

// The run-time error state, the exit sequence and the report. Names that
// mix words with underscores or prefixes (Dump_Stack, Max_Frame_Dump,
// operatingsystem_result, the OS layer's do_*, Errno2InOutRes) are the
// system's own, kept as the system gives them across textio/ and runtime/.

extern uint16_t ErrorCode;
extern void* ErrorAddr;  // non-null makes the exit sequence print the report
extern void* ErrorBase;  // frame where the error arose; the walk starts here
extern int32_t operatingsystem_result;

// Formats one report line for a code address.
using BackTraceFunc = BoundedString (*)(void* address);
extern BackTraceFunc BackTraceStrFunc;
extern uint16_t Max_Frame_Dump;

extern TextRec Input;
extern TextRec Output;
extern TextRec StdOut;
extern TextRec ErrOutput;
extern TextRec StdErr;

void SysInitStdIO();
void SysFlushStdIO();

// Raises a run-time error for a pending I/O result. Kept out of line: the
// report's location is this call's return address.
[[gnu::noinline]] void IOCheck();
[[noreturn, gnu::noinline]] void HandleErrorFrame(int32_t code, void* frame);
[[noreturn, gnu::noinline]] void HandleErrorAddrFrame(int32_t code, void* address, void* frame);
// Raises the run-time error of a processor fault. The address is the
// faulting instruction itself, not a return address, so the report's first
// address line is looked up at it without the step back.
[[noreturn, gnu::noinline]] void HandleFaultAddrFrame(int32_t code, void* address, void* frame);
// The faulting instruction of a processor fault, set as the fault raises
// its error. Report lines hold return addresses, looked up one byte
// before them; the line for this address is looked up at the address
// itself. The next formatted line consumes it.
extern void* FaultAddr;
[[noreturn]] void Halt(int32_t status);
[[noreturn]] void Do_Exit();
void InternalExit();
void Dump_Stack(TextRec& t, void* bp);

BoundedString HexStr(uint64_t value);
BoundedString SysBackTraceStr(void* address);

void InitializeUnits();
void FinalizeUnits();
