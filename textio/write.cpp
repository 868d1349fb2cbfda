/*
 * Gathers text in a TextRec's buffer, which TransferSlot drains. Padding, digits and line breaks
 * all go through WriteBuffer, which checks neither InOutRes nor the mode, so its callers must.
 * Once InOutRes is non-zero, later strings, numbers and line ends are dropped until it is cleared.
 */
#include <cstring>

#include "runtime/inoutres.h"
#include "textio/textio.h"

// Stores 105 or 103 unless t is open for writing.
static bool CheckWrite(TextRec& t)
{
    if (t.Mode == ModeOutput)
        return true;
    InOutRes = t.Mode == ModeInput ? 105 : 103;
    return false;
}

// Each time the bytes overflow the buffer, it is filled and drained.
void WriteBuffer(TextRec& t, const char* bytes, uint64_t n)
{
    // Bytes that just fit stay buffered. With 3 free and n 5, 3 are copied and drained, leaving 2;
    // the loop ends only if TransferSlot makes room.
    while (n > t.BufferSize - t.BufferPos) {
        uint64_t part = t.BufferSize - t.BufferPos;
        std::memcpy(t.BufferData + t.BufferPos, bytes, part);
        t.BufferPos += part;
        bytes += part;
        n -= part;
        t.TransferSlot(t);
    }
    std::memcpy(t.BufferData + t.BufferPos, bytes, n);
    t.BufferPos += n;
}

void WriteBlanks(TextRec& t, uint64_t n)
{
    static const char blanks[] = "                                                                ";
    constexpr uint64_t chunk = sizeof blanks - 1;
    for (; n > chunk; n -= chunk)
        WriteBuffer(t, blanks, chunk);
    WriteBuffer(t, blanks, n);
}

void WriteString(TextRec& t, int32_t width, const BoundedString& s)
{
    if (InOutRes != 0 || !CheckWrite(t))
        return;
    // Width 5 with 3 characters puts two blanks first; longer text is not cut.
    if (s.len < width)
        WriteBlanks(t, static_cast<uint64_t>(width - s.len));
    WriteBuffer(t, s.text, s.len);
}

void WriteUnsigned(TextRec& t, int32_t width, uint64_t value)
{
    if (InOutRes != 0)
        return;
    BoundedString digits;
    digits.len = 0;
    AppendUnsigned(digits, value);
    WriteString(t, width, digits);
}

void WriteEnd(TextRec& t)
{
    if (t.FlushSlot != nullptr)
        t.FlushSlot(t);
}

void WriteLineEnd(TextRec& t)
{
    if (InOutRes != 0 || !CheckWrite(t))
        return;
    // LineBreak[0] is the length; the cast keeps it from going negative.
    WriteBuffer(t, t.LineBreak + 1, static_cast<uint8_t>(t.LineBreak[0]));
    if (t.FlushSlot != nullptr)
        t.FlushSlot(t);
}

void Flush(TextRec& t)
{
    if (InOutRes != 0 || !CheckWrite(t))
        return;
    // Drains even when FlushSlot is null.
    t.TransferSlot(t);
}
