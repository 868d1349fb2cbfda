// The RISC-V 64 stubs of the Linux layer (processor.h): the main-program
// call, the signal restorer and the guard's register save and restore.
#include "textio/linux/stubs.h"

#include "textio/linux/processor.h"

// GuardState: s0-s11 0-88, ra 96, stack pointer 104, fs0-fs11 112-200,
// active flag 208 (kernel::GuardActiveOffset).
GuardBlock GuardState;

asm(R"(
    .text
    .globl CallWithEmptyFrameChain
    .type CallWithEmptyFrameChain, %function
CallWithEmptyFrameChain:
    li s0, 0
    jalr a0
    unimp
    .size CallWithEmptyFrameChain, .-CallWithEmptyFrameChain

    .globl GuardedCall
    .type GuardedCall, %function
GuardedCall:
    lla t0, GuardState
    sd s0, 0(t0)
    sd s1, 8(t0)
    sd s2, 16(t0)
    sd s3, 24(t0)
    sd s4, 32(t0)
    sd s5, 40(t0)
    sd s6, 48(t0)
    sd s7, 56(t0)
    sd s8, 64(t0)
    sd s9, 72(t0)
    sd s10, 80(t0)
    sd s11, 88(t0)
    sd ra, 96(t0)
    sd sp, 104(t0)
    fsd fs0, 112(t0)
    fsd fs1, 120(t0)
    fsd fs2, 128(t0)
    fsd fs3, 136(t0)
    fsd fs4, 144(t0)
    fsd fs5, 152(t0)
    fsd fs6, 160(t0)
    fsd fs7, 168(t0)
    fsd fs8, 176(t0)
    fsd fs9, 184(t0)
    fsd fs10, 192(t0)
    fsd fs11, 200(t0)
    li t1, 1
    sw t1, 208(t0)
    addi sp, sp, -16
    sd ra, 8(sp)
    sd s0, 0(sp)
    addi s0, sp, 16
    mv t1, a0
    mv a0, a1
    jalr t1
    ld ra, 8(sp)
    ld s0, 0(sp)
    addi sp, sp, 16
    lla t0, GuardState
    sw zero, 208(t0)
    li a0, 1
    ret
    .size GuardedCall, .-GuardedCall

    .globl GuardUnwind
    .type GuardUnwind, %function
GuardUnwind:
    lla t0, GuardState
    ld s0, 0(t0)
    ld s1, 8(t0)
    ld s2, 16(t0)
    ld s3, 24(t0)
    ld s4, 32(t0)
    ld s5, 40(t0)
    ld s6, 48(t0)
    ld s7, 56(t0)
    ld s8, 64(t0)
    ld s9, 72(t0)
    ld s10, 80(t0)
    ld s11, 88(t0)
    ld ra, 96(t0)
    ld sp, 104(t0)
    fld fs0, 112(t0)
    fld fs1, 120(t0)
    fld fs2, 128(t0)
    fld fs3, 136(t0)
    fld fs4, 144(t0)
    fld fs5, 152(t0)
    fld fs6, 160(t0)
    fld fs7, 168(t0)
    fld fs8, 176(t0)
    fld fs9, 184(t0)
    fld fs10, 192(t0)
    fld fs11, 200(t0)
    sw zero, 208(t0)
    li a0, 0
    ret
    .size GuardUnwind, .-GuardUnwind
)");

// SignalRestorer is emitted from inside a routine only so that its call
// number can be an operand, kernel::nr::rt_sigreturn. The routine itself is
// never called; the restorer lies in a section of its own. The kernel's
// sigaction record has no restorer here, so nothing names it; it is kept
// for the layer's one set of stubs.
[[gnu::used]] static void DefineSignalRestorer()
{
    asm(R"(
    .pushsection .text.SignalRestorer, "ax", %%progbits
    .globl SignalRestorer
    .type SignalRestorer, %%function
SignalRestorer:
    li a7, %0
    ecall
    unimp
    .size SignalRestorer, .-SignalRestorer
    .popsection
)" ::"i"(kernel::nr::rt_sigreturn));
}
