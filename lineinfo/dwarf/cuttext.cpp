// The reader's answers (routine and source names) put into bounded strings,
// cut at AnswerMax.
#include "lineinfo/dwarf/cuttext.h"

void ClearText(BoundedString& b)
{
    b.len = 0;
    b.text[0] = 0;
}

void PutText(BoundedString& b, const char* s, size_t n)
{
    static_assert(sizeof b.text == AnswerMax + 1);
    TextBuilder t{b.text, sizeof b.text, b.len, true, false};
    Put(t, s, s != nullptr ? n : 0);
    b.len = static_cast<uint8_t>(t.len);
}
