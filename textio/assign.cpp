#include <cstddef>
#include <cstring>

#include "textio/os.h"
#include "textio/textio.h"

static void SetLineBreak(TextRec& t)
{
    switch (DefaultTextLineBreakStyle) {
    case 0: std::memcpy(t.LineBreak, "\1\n", 2); break;
    case 2: std::memcpy(t.LineBreak, "\1\r", 2); break;
    default: std::memcpy(t.LineBreak, "\2\r\n", 3); break;
    }
}

// Fills the whole record with zero bytes in 16-byte stores written out in
// full (the last one overlaps its neighbour). A plain fill of this size
// becomes a counted string store, which takes a step per 8 bytes.
static void ClearRecord(TextRec& t)
{
    static_assert(sizeof t >= 16);
    auto* bytes = reinterpret_cast<unsigned char*>(&t);
    const uint64_t zero[2] = {0, 0};
#pragma GCC unroll 64
    for (size_t i = 0; i + 16 <= sizeof t; i += 16)
        std::memcpy(bytes + i, zero, 16);
    std::memcpy(bytes + sizeof t - 16, zero, 16);
}

void Assign(TextRec& t, const char* name)
{
    ClearRecord(t);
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
