// The x86-64 stubs of the Linux layer (processor.h): the main-program call,
// the signal restorer and the guard's register save and restore.
#include "textio/linux/stubs.h"

#include "textio/linux/processor.h"

// GuardState: rbx 0, rbp 8, r12-r15 16-40, stack pointer after the return
// 48, return address 56, active flag 64 (kernel::GuardActiveOffset).
GuardBlock GuardState;

asm(R"(
    .text
    .globl CallWithEmptyFrameChain
    .type CallWithEmptyFrameChain, @function
CallWithEmptyFrameChain:
    push %rbp
    xor %ebp, %ebp
    call *%rdi
    ud2
    .size CallWithEmptyFrameChain, .-CallWithEmptyFrameChain

    .globl GuardedCall
    .type GuardedCall, @function
GuardedCall:
    leaq GuardState(%rip), %rax
    movq %rbx, 0(%rax)
    movq %rbp, 8(%rax)
    movq %r12, 16(%rax)
    movq %r13, 24(%rax)
    movq %r14, 32(%rax)
    movq %r15, 40(%rax)
    leaq 8(%rsp), %rcx
    movq %rcx, 48(%rax)
    movq (%rsp), %rcx
    movq %rcx, 56(%rax)
    movl $1, 64(%rax)
    subq $8, %rsp
    movq %rdi, %rax
    movq %rsi, %rdi
    call *%rax
    addq $8, %rsp
    leaq GuardState(%rip), %rcx
    movl $0, 64(%rcx)
    movl $1, %eax
    ret
    .size GuardedCall, .-GuardedCall

    .globl GuardUnwind
    .type GuardUnwind, @function
GuardUnwind:
    leaq GuardState(%rip), %rax
    movq 0(%rax), %rbx
    movq 8(%rax), %rbp
    movq 16(%rax), %r12
    movq 24(%rax), %r13
    movq 32(%rax), %r14
    movq 40(%rax), %r15
    movq 48(%rax), %rsp
    movq 56(%rax), %rcx
    movl $0, 64(%rax)
    xorl %eax, %eax
    jmp *%rcx
    .size GuardUnwind, .-GuardUnwind
)");

// SignalRestorer is emitted from inside a routine only so that its call
// number can be an operand, kernel::nr::rt_sigreturn. The routine itself is
// never called; the restorer lies in a section of its own.
[[gnu::used]] static void DefineSignalRestorer()
{
    asm(R"(
    .pushsection .text.SignalRestorer, "ax", @progbits
    .globl SignalRestorer
    .type SignalRestorer, @function
SignalRestorer:
    movl %0, %%eax
    syscall
    ud2
    .size SignalRestorer, .-SignalRestorer
    .popsection
)" ::"i"(kernel::nr::rt_sigreturn));
}
