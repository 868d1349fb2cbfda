/*
 * Prepares text channels. Assign resets one to closed, with a name for its OpenSlot to open later;
 * OpenStdIO starts from that state and attaches an already open handle, setting the slots itself.
 */
#include <cstddef>
#include <cstring>

#include "textio/os.h"
#include "textio/textio.h"

static void SetLineBreak(TextRec& t)
{
    switch (DefaultTextLineBreakStyle) {
    // The first byte is the length of the break that follows: 1 for a lone \n, 2 for \r\n.
    case 0: std::memcpy(t.LineBreak, "\1\n", 2); break;
    case 2: std::memcpy(t.LineBreak, "\1\r", 2); break;
    default: std::memcpy(t.LineBreak, "\2\r\n", 3); break;
    }
}

void Assign(TextRec& t, const char* name)
{
    t = TextRec{};
    t.Handle = UnusedHandle;
    t.Mode = ModeClosed;
    t.BufferSize = TextBufferSize;
    t.BufferData = t.Buffer;
    t.OpenSlot = FileOpenFunc;
    SetLineBreak(t);
    for (size_t i = 0; i < sizeof t.Name - 1 && name[i] != 0; i++)
        t.Name[i] = name[i];
}

void OpenStdIO(TextRec& t, int32_t mode, int64_t h)
{
    Assign(t, "");
    t.Handle = h;
    t.Mode = mode;
    t.CloseSlot = FileCloseFunc;
    if (mode == ModeInput) {
        t.TransferSlot = FileReadFunc;
    } else {
        t.TransferSlot = FileWriteFunc;
        if (do_isdevice(h))
            t.FlushSlot = FileWriteFunc;
    }
}
