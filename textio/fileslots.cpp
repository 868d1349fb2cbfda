// The slot routines of a channel over an OS handle. They only move bytes
// and reset the cursors; mode checks belong to the callers.
#include "runtime/inoutres.h"
#include "textio/os.h"
#include "textio/textio.h"

void FileOpenFunc(TextRec& t)
{
    bool input = t.Mode == ModeInput;
    do_open(t, t.Name, input ? OpenRead : OpenWrite);
    t.CloseSlot = FileCloseFunc;
    t.FlushSlot = nullptr;
    if (input) {
        t.TransferSlot = FileReadFunc;
    } else {
        t.TransferSlot = FileWriteFunc;
        if (InOutRes == 0 && do_isdevice(t.Handle))
            t.FlushSlot = FileWriteFunc;
    }
}

void FileReadFunc(TextRec& t)
{
    t.BufferEnd = static_cast<uint64_t>(do_read(t.Handle, t.BufferData, static_cast<int64_t>(t.BufferSize)));
    t.BufferPos = 0;
}

// A failed or short write always ends as 101, and the buffered bytes are
// dropped either way.
void FileWriteFunc(TextRec& t)
{
    if (t.BufferPos != 0) {
        int64_t count = do_write(t.Handle, t.BufferData, static_cast<int64_t>(t.BufferPos));
        if (count != static_cast<int64_t>(t.BufferPos))
            InOutRes = 101;
    }
    t.BufferPos = 0;
}

// A failed close of an output is a failed transfer: its bytes may not have
// reached the file. An input's close tells nothing of what was read.
void FileCloseFunc(TextRec& t)
{
    if (!do_close(t.Handle) && t.Mode == ModeOutput && InOutRes == 0)
        InOutRes = 101;
    t.Handle = UnusedHandle;
}
