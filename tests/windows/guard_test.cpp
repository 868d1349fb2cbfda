// The guard restores every register a call preserves, checked by hand-written
// callers rather than through what the compiler happens to keep in them:
// GuardCallKnown sets known values in rbx, rbp, rdi, rsi, r12-r15 and
// xmm6-xmm15, calls do_guarded with GuardClobberAll, which overwrites them
// all, moves the stack and unwinds the guard, and stores what the registers
// and the stack pointer hold after do_guarded has returned.
//
// An unwinder stopped anywhere in GuardedCall's end (a debugger stepping, a
// profiler's sample) finds its caller: GuardStepOut, the guarded routine,
// sets the trap flag as it returns, and a vectored handler unwinds each
// instruction of GuardedCall that follows, by its unwind data.
#include "tests/windows/win32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "textio/os.h"

struct GuardRegs {
    uint64_t gpr[8];  // rbx, rbp, rdi, rsi, r12, r13, r14, r15
    uint64_t rsp;
    uint64_t result;  // do_guarded's value in al
    uint8_t xmm[10][16];
};

extern "C" {
// What GuardCallKnown sets; xmm6-xmm15 in order.
alignas(16) GuardRegs GuardKnown;
// What it finds after the guard; GuardSpBefore is its stack pointer at the
// call of do_guarded.
alignas(16) GuardRegs GuardAfter;
uint64_t GuardSpBefore;
bool (*GuardEnter)(void (*)(void*), void*) = do_guarded;
void (*GuardLeave)() = do_unwindguard;
void GuardCallKnown();
void GuardClobberAll(void*);
bool GuardedCall(void (*fn)(void*), void* arg);
void GuardStepOut(void*);
}

// GuardCallKnown keeps its own caller's registers, as any routine must.
// Frame: 32 bytes of shadow space, then the caller's xmm6-xmm15.
asm(R"(
    .text
    .globl GuardCallKnown
    .def GuardCallKnown; .scl 2; .type 32; .endef
GuardCallKnown:
    pushq %rbp
    pushq %rbx
    pushq %rdi
    pushq %rsi
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $200, %rsp
    movups %xmm6, 32(%rsp)
    movups %xmm7, 48(%rsp)
    movups %xmm8, 64(%rsp)
    movups %xmm9, 80(%rsp)
    movups %xmm10, 96(%rsp)
    movups %xmm11, 112(%rsp)
    movups %xmm12, 128(%rsp)
    movups %xmm13, 144(%rsp)
    movups %xmm14, 160(%rsp)
    movups %xmm15, 176(%rsp)
    leaq GuardKnown(%rip), %rax
    movq 0(%rax), %rbx
    movq 8(%rax), %rbp
    movq 16(%rax), %rdi
    movq 24(%rax), %rsi
    movq 32(%rax), %r12
    movq 40(%rax), %r13
    movq 48(%rax), %r14
    movq 56(%rax), %r15
    movups 80(%rax), %xmm6
    movups 96(%rax), %xmm7
    movups 112(%rax), %xmm8
    movups 128(%rax), %xmm9
    movups 144(%rax), %xmm10
    movups 160(%rax), %xmm11
    movups 176(%rax), %xmm12
    movups 192(%rax), %xmm13
    movups 208(%rax), %xmm14
    movups 224(%rax), %xmm15
    movq %rsp, GuardSpBefore(%rip)
    leaq GuardClobberAll(%rip), %rcx
    xorl %edx, %edx
    callq *GuardEnter(%rip)
    movq %rbx, GuardAfter+0(%rip)
    movq %rbp, GuardAfter+8(%rip)
    movq %rdi, GuardAfter+16(%rip)
    movq %rsi, GuardAfter+24(%rip)
    movq %r12, GuardAfter+32(%rip)
    movq %r13, GuardAfter+40(%rip)
    movq %r14, GuardAfter+48(%rip)
    movq %r15, GuardAfter+56(%rip)
    movq %rsp, GuardAfter+64(%rip)
    movzbl %al, %eax
    movq %rax, GuardAfter+72(%rip)
    leaq GuardAfter(%rip), %rax
    movups %xmm6, 80(%rax)
    movups %xmm7, 96(%rax)
    movups %xmm8, 112(%rax)
    movups %xmm9, 128(%rax)
    movups %xmm10, 144(%rax)
    movups %xmm11, 160(%rax)
    movups %xmm12, 176(%rax)
    movups %xmm13, 192(%rax)
    movups %xmm14, 208(%rax)
    movups %xmm15, 224(%rax)
    movq GuardSpBefore(%rip), %rsp
    movups 32(%rsp), %xmm6
    movups 48(%rsp), %xmm7
    movups 64(%rsp), %xmm8
    movups 80(%rsp), %xmm9
    movups 96(%rsp), %xmm10
    movups 112(%rsp), %xmm11
    movups 128(%rsp), %xmm12
    movups 144(%rsp), %xmm13
    movups 160(%rsp), %xmm14
    movups 176(%rsp), %xmm15
    addq $200, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rsi
    popq %rdi
    popq %rbx
    popq %rbp
    ret

    .globl GuardClobberAll
    .def GuardClobberAll; .scl 2; .type 32; .endef
GuardClobberAll:
    movq $-1, %rax
    movq %rax, %rbx
    movq %rax, %rbp
    movq %rax, %rdi
    movq %rax, %rsi
    movq %rax, %r12
    movq %rax, %r13
    movq %rax, %r14
    movq %rax, %r15
    pcmpeqb %xmm6, %xmm6
    pcmpeqb %xmm7, %xmm7
    pcmpeqb %xmm8, %xmm8
    pcmpeqb %xmm9, %xmm9
    pcmpeqb %xmm10, %xmm10
    pcmpeqb %xmm11, %xmm11
    pcmpeqb %xmm12, %xmm12
    pcmpeqb %xmm13, %xmm13
    pcmpeqb %xmm14, %xmm14
    pcmpeqb %xmm15, %xmm15
    subq $1032, %rsp
    callq *GuardLeave(%rip)
    ud2

    .globl GuardStepOut
    .def GuardStepOut; .scl 2; .type 32; .endef
GuardStepOut:
    pushfq
    orq $0x100, (%rsp)
    popfq
    ret
)");

namespace {

constexpr DWORD TrapFlag = 0x100;

// GuardedCall's instructions after the guarded routine returned: where each
// stood and what unwinding from it found; then where its own return went.
struct Steps {
    uintptr_t begin, end;
    int count;
    uintptr_t at[16], unwoundRip[16], unwoundRsp[16];
    uintptr_t returnRip, returnRsp;
};
Steps Stepped;

LONG CALLBACK UnwindEachStep(EXCEPTION_POINTERS* info)
{
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_SINGLE_STEP)
        return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT* c = info->ContextRecord;
    Steps& s = Stepped;
    if (c->Rip < s.begin || c->Rip >= s.end || s.count == 16) {
        s.returnRip = c->Rip;
        s.returnRsp = c->Rsp;
        c->EFlags &= ~TrapFlag;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    CONTEXT unwound = *c;
    DWORD64 base = 0;
    PRUNTIME_FUNCTION f = RtlLookupFunctionEntry(unwound.Rip, &base, nullptr);
    if (f != nullptr) {
        void* data = nullptr;
        DWORD64 frame = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, unwound.Rip, f, &unwound, &data, &frame, nullptr);
    }
    s.at[s.count] = c->Rip;
    s.unwoundRip[s.count] = f != nullptr ? unwound.Rip : 0;
    s.unwoundRsp[s.count] = unwound.Rsp;
    s.count++;
    c->EFlags |= TrapFlag;
    return EXCEPTION_CONTINUE_EXECUTION;
}

TEST(Guard, EveryInstructionAfterTheCallUnwindsToTheCaller)
{
    DWORD64 base = 0;
    PRUNTIME_FUNCTION f = RtlLookupFunctionEntry(reinterpret_cast<uintptr_t>(&GuardedCall), &base, nullptr);
    ASSERT_NE(f, nullptr) << "GuardedCall has unwind data";
    Stepped = Steps{};
    Stepped.begin = base + f->BeginAddress;
    Stepped.end = base + f->EndAddress;
    void* handler = AddVectoredExceptionHandler(1, UnwindEachStep);
    ASSERT_NE(handler, nullptr);
    bool finished = do_guarded(GuardStepOut, nullptr);
    RemoveVectoredExceptionHandler(handler);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(do_inguard());
    ASSERT_GE(Stepped.count, 4) << "the flag, the result, the stack and the return";
    for (int i = 0; i < Stepped.count; i++) {
        SCOPED_TRACE(Stepped.at[i] - Stepped.begin);
        EXPECT_EQ(Stepped.unwoundRip[i], Stepped.returnRip);
        EXPECT_EQ(Stepped.unwoundRsp[i], Stepped.returnRsp);
    }
}

TEST(Guard, UnwindRestoresEveryPreservedRegister)
{
    for (int i = 0; i < 8; i++)
        GuardKnown.gpr[i] = 0x0101010101010101u * static_cast<uint64_t>(i + 1) + 0x1000;
    for (int i = 0; i < 10; i++)
        for (int b = 0; b < 16; b++)
            GuardKnown.xmm[i][b] = static_cast<uint8_t>(0x60 + 16 * i + b);
    std::memset(&GuardAfter, 0, sizeof GuardAfter);
    GuardAfter.result = 7;
    GuardCallKnown();

    const char* names[8] = {"rbx", "rbp", "rdi", "rsi", "r12", "r13", "r14", "r15"};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(GuardAfter.gpr[i], GuardKnown.gpr[i]) << names[i];
    EXPECT_EQ(GuardAfter.rsp, GuardSpBefore) << "rsp";
    EXPECT_EQ(GuardAfter.result, 0u) << "do_guarded's value";
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(std::memcmp(GuardAfter.xmm[i], GuardKnown.xmm[i], 16), 0) << "xmm" << i + 6;
    EXPECT_FALSE(do_inguard());
}

}  // namespace
