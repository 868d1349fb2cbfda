// The process entry of the release programs on x86-64 (processor.h). The
// kernel starts it with the initial stack (argument count, arguments,
// environment, auxiliary vector) at the stack pointer and nothing
// relocated; _DYNAMIC is defined only in a position-independent program.
asm(R"(
    .text
    .globl _start
    .type _start, @function
_start:
    xorl %ebp, %ebp
    movq %rsp, %rdi
    leaq _DYNAMIC(%rip), %rsi
    andq $-16, %rsp
    call StartProgram
    ud2
    .size _start, .-_start
    .weak _DYNAMIC
    .hidden _DYNAMIC
)");
