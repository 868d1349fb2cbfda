// The guard: a register save and restore of its own. GuardedCall saves the
// registers a call preserves (rbx, rbp, rdi, rsi, r12-r15, xmm6-xmm15) and
// the stack pointer at its return address; GuardUnwind restores them and
// returns false from GuardedCall.
#include <cstddef>

#include "textio/windows/win32.h"

#include "textio/os.h"

struct GuardBlock {
    uint64_t rbx, rbp, rdi, rsi, r12, r13, r14, r15;
    uint64_t rsp;
    uint64_t unused;  // puts the xmm slots on 16-byte boundaries
    uint8_t xmm6[16], xmm7[16], xmm8[16], xmm9[16], xmm10[16];
    uint8_t xmm11[16], xmm12[16], xmm13[16], xmm14[16], xmm15[16];
};

// The offsets of GuardBlock as the assembly below uses them.
#define GUARD_RBX 0
#define GUARD_RBP 8
#define GUARD_RDI 16
#define GUARD_RSI 24
#define GUARD_R12 32
#define GUARD_R13 40
#define GUARD_R14 48
#define GUARD_R15 56
#define GUARD_RSP 64
#define GUARD_XMM6 80
#define GUARD_XMM7 96
#define GUARD_XMM8 112
#define GUARD_XMM9 128
#define GUARD_XMM10 144
#define GUARD_XMM11 160
#define GUARD_XMM12 176
#define GUARD_XMM13 192
#define GUARD_XMM14 208
#define GUARD_XMM15 224

static_assert(offsetof(GuardBlock, rbx) == GUARD_RBX);
static_assert(offsetof(GuardBlock, rbp) == GUARD_RBP);
static_assert(offsetof(GuardBlock, rdi) == GUARD_RDI);
static_assert(offsetof(GuardBlock, rsi) == GUARD_RSI);
static_assert(offsetof(GuardBlock, r12) == GUARD_R12);
static_assert(offsetof(GuardBlock, r13) == GUARD_R13);
static_assert(offsetof(GuardBlock, r14) == GUARD_R14);
static_assert(offsetof(GuardBlock, r15) == GUARD_R15);
static_assert(offsetof(GuardBlock, rsp) == GUARD_RSP);
static_assert(offsetof(GuardBlock, xmm6) == GUARD_XMM6);
static_assert(offsetof(GuardBlock, xmm7) == GUARD_XMM7);
static_assert(offsetof(GuardBlock, xmm8) == GUARD_XMM8);
static_assert(offsetof(GuardBlock, xmm9) == GUARD_XMM9);
static_assert(offsetof(GuardBlock, xmm10) == GUARD_XMM10);
static_assert(offsetof(GuardBlock, xmm11) == GUARD_XMM11);
static_assert(offsetof(GuardBlock, xmm12) == GUARD_XMM12);
static_assert(offsetof(GuardBlock, xmm13) == GUARD_XMM13);
static_assert(offsetof(GuardBlock, xmm14) == GUARD_XMM14);
static_assert(offsetof(GuardBlock, xmm15) == GUARD_XMM15);
static_assert(sizeof(GuardBlock) == GUARD_XMM15 + 16);

#define GUARD_TEXT(x) #x
#define GUARD_AT(x) GUARD_TEXT(x) "(%rax)"

extern "C" {
alignas(16) GuardBlock GuardRegisters;
volatile int32_t GuardActive;
bool GuardedCall(void (*fn)(void*), void* arg);
[[noreturn]] void GuardUnwind();
}

// The guarded routine gets shadow space and a 16-byte aligned stack. Both
// routines have unwind data: GuardedCall's frame is its 40 bytes, and
// GuardUnwind moves no stack pointer an unwinder would follow (it returns
// from GuardedCall's frame, and nothing in it can fault). GuardedCall clears
// the flag and sets its result while its frame is still there and ends in
// the epilogue an unwinder knows (the allocation given back, then the
// return), so that an unwinder stopped at any of its instructions finds
// the caller.
asm(R"(
    .text
    .globl GuardedCall
    .def GuardedCall; .scl 2; .type 32; .endef
    .seh_proc GuardedCall
GuardedCall:
    leaq GuardRegisters(%rip), %rax
    movq %rbx, )" GUARD_AT(GUARD_RBX) R"(
    movq %rbp, )" GUARD_AT(GUARD_RBP) R"(
    movq %rdi, )" GUARD_AT(GUARD_RDI) R"(
    movq %rsi, )" GUARD_AT(GUARD_RSI) R"(
    movq %r12, )" GUARD_AT(GUARD_R12) R"(
    movq %r13, )" GUARD_AT(GUARD_R13) R"(
    movq %r14, )" GUARD_AT(GUARD_R14) R"(
    movq %r15, )" GUARD_AT(GUARD_R15) R"(
    movq %rsp, )" GUARD_AT(GUARD_RSP) R"(
    movups %xmm6, )" GUARD_AT(GUARD_XMM6) R"(
    movups %xmm7, )" GUARD_AT(GUARD_XMM7) R"(
    movups %xmm8, )" GUARD_AT(GUARD_XMM8) R"(
    movups %xmm9, )" GUARD_AT(GUARD_XMM9) R"(
    movups %xmm10, )" GUARD_AT(GUARD_XMM10) R"(
    movups %xmm11, )" GUARD_AT(GUARD_XMM11) R"(
    movups %xmm12, )" GUARD_AT(GUARD_XMM12) R"(
    movups %xmm13, )" GUARD_AT(GUARD_XMM13) R"(
    movups %xmm14, )" GUARD_AT(GUARD_XMM14) R"(
    movups %xmm15, )" GUARD_AT(GUARD_XMM15) R"(
    movl $1, GuardActive(%rip)
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    movq %rcx, %rax
    movq %rdx, %rcx
    call *%rax
    movl $0, GuardActive(%rip)
    movl $1, %eax
    addq $40, %rsp
    ret
    .seh_endproc

    .globl GuardUnwind
    .def GuardUnwind; .scl 2; .type 32; .endef
    .seh_proc GuardUnwind
GuardUnwind:
    .seh_endprologue
    leaq GuardRegisters(%rip), %rax
    movq )" GUARD_AT(GUARD_RBX) R"(, %rbx
    movq )" GUARD_AT(GUARD_RBP) R"(, %rbp
    movq )" GUARD_AT(GUARD_RDI) R"(, %rdi
    movq )" GUARD_AT(GUARD_RSI) R"(, %rsi
    movq )" GUARD_AT(GUARD_R12) R"(, %r12
    movq )" GUARD_AT(GUARD_R13) R"(, %r13
    movq )" GUARD_AT(GUARD_R14) R"(, %r14
    movq )" GUARD_AT(GUARD_R15) R"(, %r15
    movq )" GUARD_AT(GUARD_RSP) R"(, %rsp
    movups )" GUARD_AT(GUARD_XMM6) R"(, %xmm6
    movups )" GUARD_AT(GUARD_XMM7) R"(, %xmm7
    movups )" GUARD_AT(GUARD_XMM8) R"(, %xmm8
    movups )" GUARD_AT(GUARD_XMM9) R"(, %xmm9
    movups )" GUARD_AT(GUARD_XMM10) R"(, %xmm10
    movups )" GUARD_AT(GUARD_XMM11) R"(, %xmm11
    movups )" GUARD_AT(GUARD_XMM12) R"(, %xmm12
    movups )" GUARD_AT(GUARD_XMM13) R"(, %xmm13
    movups )" GUARD_AT(GUARD_XMM14) R"(, %xmm14
    movups )" GUARD_AT(GUARD_XMM15) R"(, %xmm15
    movl $0, GuardActive(%rip)
    xorl %eax, %eax
    ret
    .seh_endproc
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
