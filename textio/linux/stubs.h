#pragma once
// The processor's assembly stubs (textio/linux/<processor>/stubs.cpp); see
// processor.h for what each one does.
#include <cstdint>

#include "textio/linux/processor.h"

extern "C" {
[[noreturn]] void CallWithEmptyFrameChain(void (*fn)());
void SignalRestorer();

// The guard's saved registers, stack pointer and return address, then
// whether a guarded call runs. The stubs address it by these offsets.
struct GuardBlock {
    uint64_t slots[kernel::GuardSlots];
    volatile int32_t active;
};
extern GuardBlock GuardState;
bool GuardedCall(void (*fn)(void*), void* arg);
[[noreturn]] void GuardUnwind();
}

static_assert(sizeof(GuardBlock::slots) == 8 * kernel::GuardSlots);
static_assert(__builtin_offsetof(GuardBlock, active) == kernel::GuardActiveOffset);
