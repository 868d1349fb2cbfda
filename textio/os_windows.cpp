// The operating-system layer over the Win32 API (kernel32, ANSI calls). OS
// errors are the home platform's own numbers and go to Errno2InOutRes as
// they are.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "textio/os.h"
#include "textio/textio.h"

static HANDLE AsHandle(int64_t h)
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h));
}

static int64_t FromHandle(HANDLE h)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(h));
}

static bool IsNoHandle(HANDLE h)
{
    return h == nullptr || h == INVALID_HANDLE_VALUE;
}

static void StoreLastError()
{
    Errno2InOutRes(GetLastError());
    SetLastError(0);
}

// ---- Files ----

// Others may read the file while it is open, but not write or delete it.
// Child processes inherit the handle.
void do_open(TextRec& t, const char* name, int request)
{
    t.Handle = UnusedHandle;
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.lpSecurityDescriptor = nullptr;
    sa.bInheritHandle = TRUE;
    bool reading = request == OpenRead;
    HANDLE h = CreateFileA(name, reading ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ, &sa,
                           reading ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (IsNoHandle(h)) {
        StoreLastError();
        return;
    }
    t.Handle = FromHandle(h);
}

// A pipe whose writer has gone is plain end of data.
int64_t do_read(int64_t h, uint8_t* buffer, int64_t n)
{
    DWORD count = 0;
    if (!ReadFile(AsHandle(h), buffer, static_cast<DWORD>(n), &count, nullptr)) {
        DWORD err = GetLastError();
        if (err != ERROR_BROKEN_PIPE)
            Errno2InOutRes(err);
        SetLastError(0);
        return 0;
    }
    return count;
}

// A console with a multi-byte output code page reports fewer bytes written
// than it took (it counts characters); such a write counts as complete.
static bool IsMultiByteConsole(HANDLE h)
{
    DWORD mode;
    if (!GetConsoleMode(h, &mode))
        return false;
    switch (GetConsoleOutputCP()) {
    case 1200:
    case 1201:
    case 12000:
    case 12001:
    case 65000:
    case 65001: return true;
    default: return false;
    }
}

int64_t do_write(int64_t h, const uint8_t* buffer, int64_t n)
{
    DWORD count = 0;
    if (!WriteFile(AsHandle(h), buffer, static_cast<DWORD>(n), &count, nullptr)) {
        StoreLastError();
        return 0;
    }
    if (static_cast<int64_t>(count) < n && IsMultiByteConsole(AsHandle(h)))
        return n;
    return count;
}

void do_close(int64_t h)
{
    if (!do_isdevice(h))
        CloseHandle(AsHandle(h));
}

// ---- Process ----

// A standard handle the process was started without is UnusedHandle, which
// no successful CreateFileA returns.
void do_stdhandles(int64_t& in, int64_t& out, int64_t& err)
{
    static const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    int64_t* handles[3] = {&in, &out, &err};
    for (int i = 0; i < 3; i++) {
        HANDLE h = GetStdHandle(which[i]);
        *handles[i] = IsNoHandle(h) ? UnusedHandle : FromHandle(h);
    }
}

void do_exitprocess(int32_t status)
{
    ExitProcess(static_cast<UINT>(status));
}

// Clears the frame pointer so that main's saved caller frame is null; the
// 32 bytes below the return address are main's shadow space.
extern "C" [[noreturn]] void do_callmain_entry(void (*main)());
asm(R"(
    .text
    .globl do_callmain_entry
    .def do_callmain_entry; .scl 2; .type 32; .endef
do_callmain_entry:
    push %rbp
    xor %ebp, %ebp
    sub $32, %rsp
    call *%rcx
    ud2
)");

void do_callmain(void (*main)())
{
    do_callmain_entry(main);
}

// ---- The guard ----

// The guard saves the registers a call preserves (rbx, rbp, rdi, rsi,
// r12-r15, xmm6-xmm15) and the stack pointer at the return address;
// unwinding restores them and returns false from the guarded call.
extern "C" {
alignas(16) uint8_t GuardRegisters[240];
volatile int32_t GuardActive;
bool GuardedCall(void (*fn)(void*), void* arg);
[[noreturn]] void GuardUnwind();
}

asm(R"(
    .text
    .globl GuardedCall
    .def GuardedCall; .scl 2; .type 32; .endef
GuardedCall:
    leaq GuardRegisters(%rip), %rax
    movq %rbx, 0(%rax)
    movq %rbp, 8(%rax)
    movq %rdi, 16(%rax)
    movq %rsi, 24(%rax)
    movq %r12, 32(%rax)
    movq %r13, 40(%rax)
    movq %r14, 48(%rax)
    movq %r15, 56(%rax)
    movq %rsp, 64(%rax)
    movups %xmm6, 80(%rax)
    movups %xmm7, 96(%rax)
    movups %xmm8, 112(%rax)
    movups %xmm9, 128(%rax)
    movups %xmm10, 144(%rax)
    movups %xmm11, 160(%rax)
    movups %xmm12, 176(%rax)
    movups %xmm13, 192(%rax)
    movups %xmm14, 208(%rax)
    movups %xmm15, 224(%rax)
    movl $1, GuardActive(%rip)
    subq $40, %rsp
    movq %rcx, %rax
    movq %rdx, %rcx
    call *%rax
    addq $40, %rsp
    movl $0, GuardActive(%rip)
    movl $1, %eax
    ret

    .globl GuardUnwind
    .def GuardUnwind; .scl 2; .type 32; .endef
GuardUnwind:
    leaq GuardRegisters(%rip), %rax
    movq 0(%rax), %rbx
    movq 8(%rax), %rbp
    movq 16(%rax), %rdi
    movq 24(%rax), %rsi
    movq 32(%rax), %r12
    movq 40(%rax), %r13
    movq 48(%rax), %r14
    movq 56(%rax), %r15
    movq 64(%rax), %rsp
    movups 80(%rax), %xmm6
    movups 96(%rax), %xmm7
    movups 112(%rax), %xmm8
    movups 128(%rax), %xmm9
    movups 144(%rax), %xmm10
    movups 160(%rax), %xmm11
    movups 176(%rax), %xmm12
    movups 192(%rax), %xmm13
    movups 208(%rax), %xmm14
    movups 224(%rax), %xmm15
    movl $0, GuardActive(%rip)
    xorl %eax, %eax
    ret
)");

bool do_guarded(void (*fn)(void*), void* arg)
{
    return GuardedCall(fn, arg);
}

bool do_inguard()
{
    return GuardActive != 0;
}

void do_unwindguard()
{
    GuardUnwind();
}

// ---- Faults ----

// The exception handler does not report the fault itself: it resumes the
// thread in FaultEntry, as if the faulting instruction had called it, so the
// report runs outside the exception dispatch, and a fault during the report
// (the guarded frame walk) is dispatched like any other. After a stack
// overflow FaultEntry runs on a stack of its own.

static FaultFunc OnFault;
alignas(16) static uint8_t FaultStack[64 * 1024];
static volatile LONG FaultCount;

static uint16_t FaultCode(DWORD exception)
{
    switch (exception) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION: return 216;
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return 200;
    case EXCEPTION_INT_OVERFLOW: return 215;
    case EXCEPTION_STACK_OVERFLOW: return 202;
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW: return 207;
    default: return 0;
    }
}

[[noreturn]] static void FaultEntry(uint64_t code, void* address, void* frame)
{
    OnFault(static_cast<uint16_t>(code), address, frame);
    ExitProcess(static_cast<UINT>(code));
}

static LONG CALLBACK FaultHandler(EXCEPTION_POINTERS* info)
{
    DWORD exception = info->ExceptionRecord->ExceptionCode;
    uint16_t code = FaultCode(exception);
    if (code == 0)
        return EXCEPTION_CONTINUE_SEARCH;
    // A report that keeps faulting outside the guard ends the process.
    if (InterlockedIncrement(&FaultCount) > 16)
        ExitProcess(code);
    CONTEXT* c = info->ContextRecord;
    uintptr_t top = exception == EXCEPTION_STACK_OVERFLOW
                        ? reinterpret_cast<uintptr_t>(FaultStack + sizeof FaultStack)
                        : static_cast<uintptr_t>(c->Rsp) - 256;
    // At a routine's entry the stack pointer is 8 below a multiple of 16,
    // with a (null) return address there and shadow space above it.
    uintptr_t sp = ((top - 64) & ~static_cast<uintptr_t>(15)) - 8;
    *reinterpret_cast<uint64_t*>(sp) = 0;
    c->Rcx = code;
    c->Rdx = reinterpret_cast<uintptr_t>(info->ExceptionRecord->ExceptionAddress);
    c->R8 = c->Rbp;
    c->Rsp = sp;
    c->Rip = reinterpret_cast<uintptr_t>(&FaultEntry);
    // Floating-point exceptions still flagged would be raised again.
    if (code == 207) {
        c->MxCsr &= ~0x3Fu;
        c->FltSave.MxCsr &= ~0x3Fu;
        c->FltSave.StatusWord &= static_cast<WORD>(~0x00FFu);
    }
    return EXCEPTION_CONTINUE_EXECUTION;
}

// The guarantee leaves room on the thread's stack to dispatch a stack
// overflow.
void do_installfaulthandler(FaultFunc onfault)
{
    OnFault = onfault;
    ULONG guarantee = 32 * 1024;
    SetThreadStackGuarantee(&guarantee);
    AddVectoredExceptionHandler(1, FaultHandler);
}

// ---- The program's own image ----

bool do_mapfile(const char* path, MappedFile& m)
{
    m = MappedFile{};
    char self[MAX_PATH + 1];
    if (path == nullptr) {
        if (!do_selfpath(self, sizeof self))
            return false;
        path = self;
    }
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (IsNoHandle(file))
        return false;
    LARGE_INTEGER size{};
    BY_HANDLE_FILE_INFORMATION info{};
    const void* view = nullptr;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && GetFileInformationByHandle(file, &info)) {
        HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping != nullptr) {
            view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
            CloseHandle(mapping);
        }
    }
    CloseHandle(file);
    if (view == nullptr)
        return false;
    auto pair = [](DWORD high, DWORD low) { return uint64_t{high} << 32 | low; };
    m = MappedFile{static_cast<const uint8_t*>(view), static_cast<size_t>(size.QuadPart), info.dwVolumeSerialNumber,
                   pair(info.nFileIndexHigh, info.nFileIndexLow),
                   pair(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)};
    return true;
}

void do_unmapfile(MappedFile& m)
{
    if (m.data != nullptr)
        UnmapViewOfFile(m.data);
    m = MappedFile{};
}

bool do_selfpath(char* buffer, size_t cap)
{
    if (cap == 0)
        return false;
    DWORD size = cap > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(cap);
    DWORD n = GetModuleFileNameA(nullptr, buffer, size);
    if (n == 0 || n >= size) {
        SetLastError(0);
        return false;
    }
    buffer[n] = 0;
    return true;
}

uint64_t do_moduleanchor()
{
    return reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
}
