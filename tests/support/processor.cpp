// What the tests take from the processor's part of the Linux layer
// (textio/linux/processor.h), in a file of its own: the layer's names are
// the kernel's, which the C library's headers define as macros.
#include "textio/linux/processor.h"

#include <cstddef>

// As tests/support/runtime.h declares them; that header brings the C
// library's.
struct Frame;
void SetFrame(Frame* frame, Frame* next, uintptr_t ret);
bool IntegerDivisionTraps();

void SetFrame(Frame* frame, Frame* next, uintptr_t ret)
{
    auto words = reinterpret_cast<uintptr_t*>(frame);
    words[kernel::FrameRecordNext] = reinterpret_cast<uintptr_t>(next);
    words[kernel::FrameRecordReturn] = ret;
}

bool IntegerDivisionTraps()
{
    return kernel::IntegerDivisionTraps;
}

// The layer's sigaction record is the kernel's, as its headers for this
// processor declare it: the same fields at the same places, and a restorer
// exactly where the kernel knows SA_RESTORER.
#include <asm/signal.h>

static_assert(sizeof(kernel::SigAction) == sizeof(struct sigaction));
static_assert(offsetof(kernel::SigAction, handler) == offsetof(struct sigaction, sa_handler));
static_assert(offsetof(kernel::SigAction, flags) == offsetof(struct sigaction, sa_flags));
static_assert(offsetof(kernel::SigAction, mask) == offsetof(struct sigaction, sa_mask));
static_assert(sizeof(kernel::SigAction::mask) == sizeof(sigset_t));
#ifdef SA_RESTORER
static_assert(offsetof(kernel::SigAction, restorer) == offsetof(struct sigaction, sa_restorer));
#else
template <typename Action>
constexpr bool HasRestorer = requires(Action a)
{
    a.restorer;
};
static_assert(!HasRestorer<kernel::SigAction>, "the kernel's record has no restorer");
#endif
