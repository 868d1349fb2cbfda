#include "runtime/inoutres.h"
#include "textio/os.h"
#include "textio/textio.h"

// A failed drain still closes the handle; its 101 stays pending. A close
// that the OS reports as failed gives 101 for an output too (FileCloseFunc).
void Close(TextRec& t)
{
    if (InOutRes != 0)
        return;
    if (t.Mode != ModeInput && t.Mode != ModeOutput) {
        InOutRes = 103;
        return;
    }
    if (t.Mode == ModeOutput)
        t.TransferSlot(t);
    if (!do_isdevice(t.Handle))
        t.CloseSlot(t);
    t.Mode = ModeClosed;
    t.BufferPos = 0;
    t.BufferEnd = 0;
}
