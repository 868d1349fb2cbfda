#include "runtime/inoutres.h"
#include "textio/textio.h"

// ReadSigned: the mode check, the skip of separators and the gathering of one
// token across refills, which ParseSigned (parsesigned.cpp) converts. The
// helpers are this file's own.

static bool CheckRead(TextRec& t)
{
    if (InOutRes != 0)
        return false;
    if (t.Mode == ModeInput) {
        if (t.BufferPos >= t.BufferEnd)
            t.TransferSlot(t);
        return true;
    }
    InOutRes = t.Mode == ModeOutput ? 104 : 103;
    return false;
}

// The data ends at the end of the buffer after a refill that gave nothing,
// or at a 0x1A, which is never consumed.
static bool DataEnded(const TextRec& t)
{
    return t.BufferPos >= t.BufferEnd || (CtrlZMarksEOF && t.BufferData[t.BufferPos] == 0x1A);
}

static bool NextChar(TextRec& t, BoundedString& s, int limit)
{
    if (DataEnded(t))
        return false;
    if (s.len < limit)
        s.text[s.len++] = static_cast<char>(t.BufferData[t.BufferPos]);
    t.BufferPos++;
    if (t.BufferPos >= t.BufferEnd)
        t.TransferSlot(t);
    return true;
}

// Consumes separator bytes (0x20 and below). The bytes are dropped rather
// than gathered into a scratch text: nothing ever reads that text. A run is
// skipped inside the buffer in one loop; the buffer is refilled as soon as
// its last byte is consumed, as NextChar does. A 0x1A is never consumed.
static bool IgnoreSpaces(TextRec& t)
{
    if (DataEnded(t))
        return false;
    for (;;) {
        const uint8_t* data = t.BufferData;
        uint64_t pos = t.BufferPos;
        uint64_t end = t.BufferEnd;
        while (pos < end && data[pos] <= 0x20 && !(CtrlZMarksEOF && data[pos] == 0x1A))
            pos++;
        t.BufferPos = pos;
        if (pos < end)
            return true;
        t.TransferSlot(t);
        if (t.BufferPos >= t.BufferEnd)
            return true;
    }
}

// A token is a maximal run of bytes above 0x20, split after `limit` bytes.
// The first byte is taken as NextChar takes it; the rest of the run is
// copied inside the buffer in one loop, refilling when its last byte is
// consumed.
static void ReadNumeric(TextRec& t, BoundedString& s, int limit)
{
    if (!NextChar(t, s, limit))
        return;
    while (s.len < limit && t.BufferPos < t.BufferEnd) {
        const uint8_t* data = t.BufferData;
        uint64_t pos = t.BufferPos;
        uint64_t end = t.BufferEnd;
        int len = s.len;
        while (pos < end && len < limit && data[pos] > 0x20)
            s.text[len++] = static_cast<char>(data[pos++]);
        s.len = static_cast<uint8_t>(len);
        t.BufferPos = pos;
        if (pos < end)
            return;
        t.TransferSlot(t);
    }
}

int64_t ReadSigned(TextRec& t)
{
    if (!CheckRead(t))
        return 0;
    BoundedString token;
    token.len = 0;
    if (IgnoreSpaces(t)) {
        if (DataEnded(t))
            return 0;
        ReadNumeric(t, token, BoundedMax);
    }
    if (token.len == 0)
        return 0;
    int position;
    int64_t value = ParseSigned(token, position);
    if (position != 0) {
        InOutRes = 106;
        return 0;
    }
    return value;
}

void ReadEnd(TextRec& t)
{
    if (t.FlushSlot != nullptr)
        t.FlushSlot(t);
}
