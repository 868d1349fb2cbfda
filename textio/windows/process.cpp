// The process: its standard handles, its end, and the call of the main
// program with an empty frame chain.
#include "textio/windows/win32.h"

#include "textio/os.h"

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
