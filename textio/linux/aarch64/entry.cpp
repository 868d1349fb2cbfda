// The process entry of the release programs on AArch64 (processor.h). The
// kernel starts it with the initial stack (argument count, arguments,
// environment, auxiliary vector) at the stack pointer, 16-byte aligned, and
// nothing relocated; _DYNAMIC is defined only in a position-independent
// program. x29 and x30 are cleared, so the start-up's frame record ends the
// chain.
//
// The linker resolves a PC-relative reference to an undefined weak symbol
// to the referencing instruction's own page, not to 0; so _DYNAMIC's
// link-time value, 0 when it is undefined, is read from its GOT slot first,
// and only a defined _DYNAMIC is then addressed PC-relatively.
asm(R"(
    .text
    .globl _start
    .type _start, %function
_start:
    mov x29, xzr
    mov x30, xzr
    mov x0, sp
    adrp x1, :got:_DYNAMIC
    ldr x1, [x1, :got_lo12:_DYNAMIC]
    cbz x1, 1f
    adrp x1, _DYNAMIC
    add x1, x1, :lo12:_DYNAMIC
1:  bl StartProgram
    udf #0
    .size _start, .-_start
    .weak _DYNAMIC
    .hidden _DYNAMIC
)");
