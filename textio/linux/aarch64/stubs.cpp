// The AArch64 stubs of the Linux layer (processor.h): the main-program call,
// the signal restorer and the guard's register save and restore.
#include "textio/linux/stubs.h"

#include "textio/linux/processor.h"

// GuardState: x19-x28 0-72, x29 80, x30 88, stack pointer 96, d8-d15
// 104-160, active flag 168 (kernel::GuardActiveOffset).
GuardBlock GuardState;

asm(R"(
    .text
    .globl CallWithEmptyFrameChain
    .type CallWithEmptyFrameChain, %function
CallWithEmptyFrameChain:
    mov x29, xzr
    mov x30, xzr
    blr x0
    udf #0
    .size CallWithEmptyFrameChain, .-CallWithEmptyFrameChain

    .globl GuardedCall
    .type GuardedCall, %function
GuardedCall:
    adrp x2, GuardState
    add x2, x2, :lo12:GuardState
    stp x19, x20, [x2, #0]
    stp x21, x22, [x2, #16]
    stp x23, x24, [x2, #32]
    stp x25, x26, [x2, #48]
    stp x27, x28, [x2, #64]
    stp x29, x30, [x2, #80]
    mov x3, sp
    str x3, [x2, #96]
    stp d8, d9, [x2, #104]
    stp d10, d11, [x2, #120]
    stp d12, d13, [x2, #136]
    stp d14, d15, [x2, #152]
    mov w3, #1
    str w3, [x2, #168]
    stp x29, x30, [sp, #-16]!
    mov x29, sp
    mov x3, x0
    mov x0, x1
    blr x3
    ldp x29, x30, [sp], #16
    adrp x2, GuardState
    add x2, x2, :lo12:GuardState
    str wzr, [x2, #168]
    mov w0, #1
    ret
    .size GuardedCall, .-GuardedCall

    .globl GuardUnwind
    .type GuardUnwind, %function
GuardUnwind:
    adrp x2, GuardState
    add x2, x2, :lo12:GuardState
    ldp x19, x20, [x2, #0]
    ldp x21, x22, [x2, #16]
    ldp x23, x24, [x2, #32]
    ldp x25, x26, [x2, #48]
    ldp x27, x28, [x2, #64]
    ldp x29, x30, [x2, #80]
    ldr x3, [x2, #96]
    mov sp, x3
    ldp d8, d9, [x2, #104]
    ldp d10, d11, [x2, #120]
    ldp d12, d13, [x2, #136]
    ldp d14, d15, [x2, #152]
    str wzr, [x2, #168]
    mov w0, #0
    ret
    .size GuardUnwind, .-GuardUnwind
)");

// SignalRestorer is emitted from inside a routine only so that its call
// number can be an operand, kernel::nr::rt_sigreturn. The routine itself is
// never called; the restorer lies in a section of its own.
[[gnu::used]] static void DefineSignalRestorer()
{
    asm(R"(
    .pushsection .text.SignalRestorer, "ax", %%progbits
    .globl SignalRestorer
    .type SignalRestorer, %%function
SignalRestorer:
    mov x8, %0
    svc #0
    udf #0
    .size SignalRestorer, .-SignalRestorer
    .popsection
)" ::"i"(kernel::nr::rt_sigreturn));
}
