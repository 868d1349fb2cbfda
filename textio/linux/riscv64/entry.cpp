// The process entry of the release programs on RISC-V 64 (processor.h). The
// kernel starts it with the initial stack (argument count, arguments,
// environment, auxiliary vector) at the stack pointer, 16-byte aligned, and
// nothing relocated; _DYNAMIC is defined only in a position-independent
// program. s0 and ra are cleared, so the start-up's frame record ends the
// chain; gp is set to the linker's global pointer, which accesses the
// linker has relaxed address from.
//
// The linker resolves a PC-relative reference to an undefined weak symbol
// to 0 on RISC-V (it turns the auipc into a lui of 0), so _DYNAMIC is
// addressed PC-relatively alone. (Its GOT slot would not do: the slot
// holds 0 until its relocation, which is applied from the addend, is.)
asm(R"(
    .text
    .globl _start
    .type _start, %function
_start:
    .option push
    .option norelax
    lla gp, __global_pointer$
    .option pop
    li s0, 0
    li ra, 0
    mv a0, sp
    lla a1, _DYNAMIC
    andi sp, sp, -16
    call StartProgram
    unimp
    .size _start, .-_start
    .weak _DYNAMIC
    .hidden _DYNAMIC
)");
