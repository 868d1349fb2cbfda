// A stand-in for the program that raises one fault or error, chosen by the
// first argument, under the real run-time and OS layer. The Windows tests
// run it as a child process and check its report and exit status.
#include "tests/windows/win32.h"

#include <cstdint>
#include <cstring>

#include "runtime/inoutres.h"
#include "runtime/runerror.h"
#include "textio/os.h"
#include "textio/textio.h"

namespace {

const char* Case = "";
volatile int Zero = 0;
volatile int64_t Sink;
int* volatile Nowhere = nullptr;

void Say(const char* text)
{
    BoundedString s;
    s.len = 0;
    Append(s, text);
    WriteString(StdOut, 0, s);
    WriteLineEnd(StdOut);
}

[[gnu::noinline]] void WriteNull()
{
    *Nowhere = 1;
}

[[gnu::noinline]] void DivideByZero()
{
    Sink = 7 / Zero;
}

// Each call takes half a kilobyte of stack; Limit is never reached.
volatile int64_t Limit = INT64_MAX;

volatile int64_t Lowest = INT64_MIN;
volatile int64_t MinusOne = -1;

// The quotient does not fit: the processor raises the divide fault, which
// Windows reports as an integer overflow.
[[gnu::noinline]] void DivideOverflow()
{
    Sink = Lowest / MinusOne;
}

[[gnu::noinline]] int64_t Recurse(int64_t depth)
{
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (depth == Limit)
        return pad[0];
    return Recurse(depth + 1) + pad[0];
}

[[gnu::noinline]] void IllegalInstruction()
{
    asm volatile("ud2");
}

// Halting the processor is for the kernel alone.
[[gnu::noinline]] void PrivilegedInstruction()
{
    asm volatile("hlt");
}

volatile double One = 1.0;
volatile double ZeroDouble = 0.0;
volatile double SinkDouble;

// With the divide-by-zero exception unmasked, the SSE division faults.
[[gnu::noinline]] void FloatDivideByZero()
{
    unsigned int mxcsr;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    mxcsr &= ~(1u << 9);  // ZM, the divide-by-zero mask
    asm volatile("ldmxcsr %0" : : "m"(mxcsr));
    SinkDouble = One / ZeroDouble;
}

constexpr DWORD UnknownException = 0xE0001234;

// Called after the run-time's handler has passed the exception on.
LONG CALLBACK LaterHandler(EXCEPTION_POINTERS* info)
{
    if (info->ExceptionRecord->ExceptionCode != UnknownException)
        return EXCEPTION_CONTINUE_SEARCH;
    Say("passed on");
    ExitProcess(77);
}

void RaiseUnknown()
{
    AddVectoredExceptionHandler(0, LaterHandler);
    RaiseException(UnknownException, 0, 0, nullptr);
}

// The exception a mapped file raises when the device under it fails a read.
// Wine turns a real one (a mapping whose file shrank under it) into an
// access violation, so the probe raises it itself.
[[gnu::noinline]] void InPageError()
{
    RaiseException(EXCEPTION_IN_PAGE_ERROR, 0, 0, nullptr);
}

// Code outside any image, as a JIT compiler makes it, with unwind data
// registered for it: it takes a page of stack, touches it and gives it back.
constexpr uint8_t OutsideCode[] = {
    0x48, 0x81, 0xEC, 0x00, 0x10, 0x00, 0x00,        // sub rsp, 0x1000
    0x88, 0x04, 0x24,                                // mov [rsp], al
    0x48, 0x81, 0xC4, 0x00, 0x10, 0x00, 0x00, 0xC3,  // add rsp, 0x1000; ret
};
// Version 1, a prologue of 7 bytes, one operation in two slots: a large
// allocation of 0x200 eight-byte words, done at offset 7.
constexpr uint8_t OutsideUnwind[] = {0x01, 0x07, 0x02, 0x00, 0x07, 0x01, 0x00, 0x02};
constexpr size_t OutsideUnwindAt = 64, OutsideTableAt = 128;
void (*Outside)();

void MakeOutsideCode()
{
    auto at =
        static_cast<uint8_t*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
    std::memcpy(at, OutsideCode, sizeof OutsideCode);
    std::memcpy(at + OutsideUnwindAt, OutsideUnwind, sizeof OutsideUnwind);
    auto table = reinterpret_cast<RUNTIME_FUNCTION*>(at + OutsideTableAt);
    *table = RUNTIME_FUNCTION{0, sizeof OutsideCode, static_cast<DWORD>(OutsideUnwindAt)};
    RtlAddFunctionTable(table, 1, reinterpret_cast<DWORD64>(at));
    Outside = reinterpret_cast<void (*)()>(at);
}

// Each level takes half a kilobyte and calls the outside code, which
// reaches a page below it: the stack overflows in the outside code.
[[gnu::noinline]] int64_t RecurseOutside(int64_t depth)
{
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    Outside();
    if (depth == Limit)
        return pad[0];
    return RecurseOutside(depth + 1) + pad[0];
}

int FormatterCalls = 0;

// Faults (FormatterFault) from its call number `FaultFrom` on; plain lines
// before that.
int FaultFrom = 0;
void (*FormatterFault)() = WriteNull;
BoundedString FaultingFormatter(void* address)
{
    if (++FormatterCalls >= FaultFrom)
        FormatterFault();
    return SysBackTraceStr(address);
}

[[gnu::noinline]] void Fault(void*)
{
    WriteNull();
}

[[gnu::noinline]] void RaiseError(void*)
{
    HandleErrorAddrFrame(201, reinterpret_cast<void*>(0x1234), nullptr);
}

[[gnu::noinline]] void Finish(void*)
{
}

[[gnu::noinline]] void FailedCheckInner()
{
    InOutRes = 2;
    IOCheck();
}

[[gnu::noinline]] void FailedCheckOuter()
{
    FailedCheckInner();
    Sink = 0;
}

[[noreturn]] void ProbeMain()
{
    InitializeUnits();
    if (std::strcmp(Case, "access") == 0) {
        WriteNull();
    } else if (std::strcmp(Case, "divide") == 0) {
        DivideByZero();
    } else if (std::strcmp(Case, "overflow") == 0) {
        DivideOverflow();
    } else if (std::strcmp(Case, "stack") == 0) {
        Sink = Recurse(0);
    } else if (std::strcmp(Case, "outsidestack") == 0) {
        MakeOutsideCode();
        Sink = RecurseOutside(0);
    } else if (std::strcmp(Case, "stackwalk") == 0) {
        // The address line is formatted, the walk's first line faults.
        FaultFrom = 2;
        BackTraceStrFunc = FaultingFormatter;
        Sink = Recurse(0);
    } else if (std::strcmp(Case, "inpagewalk") == 0) {
        // A failed check; the walk's first line raises an in-page error.
        FaultFrom = 2;
        FormatterFault = InPageError;
        BackTraceStrFunc = FaultingFormatter;
        FailedCheckOuter();
    } else if (std::strcmp(Case, "unhandled") == 0) {
        // No later handler takes it.
        RaiseException(UnknownException, 0, 0, nullptr);
    } else if (std::strcmp(Case, "refault") == 0) {
        // Every report faults while formatting its address line, outside
        // the guard.
        FaultFrom = 1;
        BackTraceStrFunc = FaultingFormatter;
        HandleErrorAddrFrame(106, reinterpret_cast<void*>(0x60), nullptr);
    } else if (std::strcmp(Case, "illegal") == 0) {
        IllegalInstruction();
    } else if (std::strcmp(Case, "privileged") == 0) {
        PrivilegedInstruction();
    } else if (std::strcmp(Case, "float") == 0) {
        FloatDivideByZero();
    } else if (std::strcmp(Case, "unknown") == 0) {
        RaiseUnknown();
    } else if (std::strcmp(Case, "guard") == 0) {
        // The guard returns true for a routine that ends, false for one
        // that faults or raises a run-time error; the process goes on.
        Say(do_guarded(Finish, nullptr) ? "finish true" : "finish false");
        Say(do_guarded(Fault, nullptr) ? "fault true" : "fault false");
        Say(do_inguard() ? "in guard" : "out of guard");
        Say(do_guarded(RaiseError, nullptr) ? "error true" : "error false");
        Say(do_guarded(Fault, nullptr) ? "fault true" : "fault false");
        Say(do_guarded(Finish, nullptr) ? "finish true" : "finish false");
        ErrorAddr = nullptr;
        Halt(0);
    } else if (std::strcmp(Case, "badframe") == 0) {
        // The walk starts at a frame that cannot be read.
        HandleErrorAddrFrame(204, reinterpret_cast<void*>(0x5678), reinterpret_cast<void*>(0x10));
    } else if (std::strcmp(Case, "nested") == 0) {
        FailedCheckOuter();
    } else if (std::strcmp(Case, "exit") == 0) {
        do_exitprocess(70000);
    } else if (std::strcmp(Case, "negative") == 0) {
        do_exitprocess(-2);
    }
    Halt(99);
}

void FaultToRunError(uint16_t code, void* address, void* frame)
{
    HandleFaultAddrFrame(code, address, frame);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        Case = argv[1];
    do_installfaulthandler(FaultToRunError);
    do_callmain(ProbeMain);
}
