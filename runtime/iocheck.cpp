#include "runtime/inoutres.h"
#include "runtime/runerror.h"
#include "textio/os.h"

// IOCheck is the one place that takes a pending result: it reads it and
// clears it before raising the error, which HandleErrorAddrFrame records.
// The only other write of 0 is the core module's start-up (units.cpp).

void IOCheck()
{
    if (InOutRes == 0)
        return;
    uint16_t code = InOutRes;
    InOutRes = 0;
    HandleErrorFrame(code, __builtin_frame_address(0));
}

// The error is reported where frame returns to, with its caller's frame as
// the base: for IOCheck, just after the failing check in its caller.
void HandleErrorFrame(int32_t code, void* frame)
{
    void* address = nullptr;
    void* base = nullptr;
    if (frame != nullptr)
        do_readframe(frame, address, base);
    HandleErrorAddrFrame(code, address, base);
}

void HandleErrorAddrFrame(int32_t code, void* address, void* frame)
{
    ErrorCode = static_cast<uint16_t>(code);
    ErrorAddr = address;
    ErrorBase = frame;
    if (do_inguard())
        do_unwindguard();
    Halt(ErrorCode);
}

void* FaultAddr = nullptr;

void HandleFaultAddrFrame(int32_t code, void* address, void* frame)
{
    FaultAddr = address;
    HandleErrorAddrFrame(code, address, frame);
}
