// The stack probe the compiler calls before it allocates more than a page
// of stack: it touches each page of the new frame in turn, from the top
// down, so each touch meets the stack's guard page while it is the next page
// and the stack grows one page at a time. In: rax, the bytes the caller will
// allocate below its stack pointer. Every register is kept; the caller moves
// its stack pointer itself. Like every routine it has unwind data and
// pushes the frame pointer first, beside its return address: a stack
// overflow in a touch is reported with that return address, which names
// the routine whose frame did not fit.
asm(R"(
    .text
    .globl ___chkstk_ms
    .def ___chkstk_ms; .scl 2; .type 32; .endef
    .seh_proc ___chkstk_ms
___chkstk_ms:
    pushq %rbp
    .seh_pushreg %rbp
    pushq %rcx
    .seh_pushreg %rcx
    pushq %rax
    .seh_pushreg %rax
    .seh_endprologue
    leaq 32(%rsp), %rcx
1:
    cmpq $4096, %rax
    jb 2f
    subq $4096, %rcx
    orb $0, (%rcx)
    subq $4096, %rax
    jmp 1b
2:
    subq %rax, %rcx
    orb $0, (%rcx)
    popq %rax
    popq %rcx
    popq %rbp
    ret
    .seh_endproc
)");
