// The first frame of a fault's report. On a processor whose routines that
// call nothing keep only their caller's frame pointer, in the slot where
// the record of any other routine keeps the return address
// (kernel::LeafKeepsReturn false), the caller's return address is still in
// the return register when such a routine faults. The walk then starts
// from a record made of the two, so that the report names the caller's
// line as it does on every processor.
#include "textio/linux/faults.h"
#include "textio/linux/processor.h"

using namespace kernel;

// How far above the stack pointer the faulting routine's frame pointer may
// lie, and its caller's above that, for the word in the return's slot to be
// taken for the caller's frame pointer. Frame pointers are 16-aligned, as
// the stack pointer is at every call; a return address lies in the code,
// never just above the stack.
inline constexpr uintptr_t LeafFrameReach = 4096;
inline constexpr uintptr_t CallerFrameReach = 1024 * 1024;

void* FaultFrame(const void* context, bool overflow)
{
    uintptr_t fp = ContextFrame(context);
    if constexpr (!LeafKeepsReturn) {
        uintptr_t sp = ContextSp(context), ret = ContextReturn(context);
        // The routine's own frame, from the stack pointer to the frame
        // pointer, is mapped: it is read from there only.
        if (overflow || ret == 0 || fp <= sp || fp - sp > LeafFrameReach || fp % 16 != 0)
            return reinterpret_cast<void*>(fp);
        const volatile uintptr_t* record = reinterpret_cast<const volatile uintptr_t*>(fp);
        uintptr_t caller = record[FrameRecordReturn];
        bool callerFrame = caller > fp && caller - fp <= CallerFrameReach && caller % 16 == 0;
        if (caller == ret || !callerFrame)
            return reinterpret_cast<void*>(fp);
        // Below the interrupted stack pointer: the handler runs on a stack of
        // its own, so nothing lies there, and the record lies below the
        // caller's frame, as the walk requires of each next frame.
        constexpr int top = FrameRecordNext > FrameRecordReturn ? FrameRecordNext : FrameRecordReturn;
        volatile uintptr_t* made = reinterpret_cast<volatile uintptr_t*>(sp) - 1 - top;
        made[FrameRecordNext] = caller;
        made[FrameRecordReturn] = ret;
        return const_cast<uintptr_t*>(made);
    }
    return reinterpret_cast<void*>(fp);
}
