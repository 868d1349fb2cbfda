// The process: its standard handles, its end, and the call of the main
// program with an empty frame chain.
#include "textio/windows/win32.h"

#include "textio/os.h"

// A parent can pass a value that is not open in this process: it counts as
// open only when the OS can tell its file type.
static bool IsOpenHandle(HANDLE h)
{
    if (IsNoHandle(h))
        return false;
    SetLastError(0);
    bool open = GetFileType(h) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
    SetLastError(0);
    return open;
}

// A standard handle the process was started without, or one that is not
// open, is UnusedHandle, which no successful CreateFileA returns. Otherwise
// a later CreateFileA could hand out the same value for a named file, which
// would then be taken for a standard handle.
void do_stdhandles(int64_t& in, int64_t& out, int64_t& err)
{
    static const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    int64_t* handles[3] = {&in, &out, &err};
    for (int i = 0; i < 3; i++) {
        HANDLE h = GetStdHandle(which[i]);
        *handles[i] = IsOpenHandle(h) ? FromHandle(h) : UnusedHandle;
    }
}

void do_exitprocess(int32_t status)
{
    ExitProcess(static_cast<UINT>(status));
}

// Clears the frame pointer so that main's saved caller frame is null; the
// 32 bytes reserved before the call, just above main's return address, are
// its shadow space. The unwind data describes the push and the allocation.
extern "C" [[noreturn]] void do_callmain_entry(void (*main)());
asm(R"(
    .text
    .globl do_callmain_entry
    .def do_callmain_entry; .scl 2; .type 32; .endef
    .seh_proc do_callmain_entry
do_callmain_entry:
    push %rbp
    .seh_pushreg %rbp
    xor %ebp, %ebp
    sub $32, %rsp
    .seh_stackalloc 32
    .seh_endprologue
    call *%rcx
    ud2
    .seh_endproc
)");

void do_callmain(void (*main)())
{
    do_callmain_entry(main);
}
