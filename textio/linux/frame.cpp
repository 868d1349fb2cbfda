// The frame walk's one read: the frame record a routine keeps at its frame
// pointer, laid out as the processor's calling convention puts it
// (kernel::FrameRecordNext, kernel::FrameRecordReturn, processor.h).
#include "textio/linux/processor.h"
#include "textio/os.h"

void do_readframe(void* frame, void*& address, void*& next)
{
    void* const volatile* fp = static_cast<void* const volatile*>(frame);
    next = fp[kernel::FrameRecordNext];
    address = fp[kernel::FrameRecordReturn];
}
