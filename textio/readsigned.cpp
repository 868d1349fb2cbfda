#include "runtime/inoutres.h"
#include "textio/textio.h"

bool CheckRead(TextRec& t)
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
bool DataEnded(const TextRec& t)
{
    return t.BufferPos >= t.BufferEnd || (CtrlZMarksEOF && t.BufferData[t.BufferPos] == 0x1A);
}

bool NextChar(TextRec& t, BoundedString& s, int limit)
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
// than gathered into a scratch text: nothing ever reads that text.
bool IgnoreSpaces(TextRec& t)
{
    if (DataEnded(t))
        return false;
    while (t.BufferData[t.BufferPos] <= 0x20) {
        t.BufferPos++;
        if (t.BufferPos >= t.BufferEnd)
            t.TransferSlot(t);
        if (DataEnded(t))
            return true;
    }
    return true;
}

// A token is a maximal run of bytes above 0x20, split after `limit` bytes.
void ReadNumeric(TextRec& t, BoundedString& s, int limit)
{
    while (NextChar(t, s, limit)) {
        if (s.len >= limit)
            return;
        if (t.BufferPos < t.BufferEnd && t.BufferData[t.BufferPos] <= 0x20)
            return;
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
