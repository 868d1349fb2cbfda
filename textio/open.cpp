/*
 * Opens a channel for reading or writing, closing it first if already open; a nonzero InOutRes
 * after OpenSlot puts Mode back to ModeClosed.
 */
#include "runtime/inoutres.h"
#include "textio/textio.h"

void OpenText(TextRec& t, int32_t mode)
{
    if (t.Mode == ModeInput || t.Mode == ModeOutput) {
        Close(t);
    } else if (t.Mode != ModeClosed) {
        InOutRes = 102;
        return;
    }
    t.Mode = mode;
    // Equal positions mean an empty buffer, which makes CheckRead call TransferSlot before the
    // first token.
    t.BufferPos = 0;
    t.BufferEnd = 0;
    t.OpenSlot(t);
    if (InOutRes != 0)
        t.Mode = ModeClosed;
}

void Reset(TextRec& t)
{
    if (InOutRes == 0)
        OpenText(t, ModeInput);
}

void Rewrite(TextRec& t)
{
    if (InOutRes == 0)
        OpenText(t, ModeOutput);
}
