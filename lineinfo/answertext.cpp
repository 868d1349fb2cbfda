/*
 * Fills a fixed-size text field by appending, cutting what does not fit and ending it with a zero.
 */
#include "lineinfo/answertext.h"

void ClearText(BoundedString& b) {
    b.len = 0;
    b.text[0] = 0;
}

void PutText(BoundedString& b, const char* s, size_t n) {
    size_t at = b.len;
    if (at > kAnswerMax) at = kAnswerMax;
    for (size_t i = 0; i < n && at < kAnswerMax && s; ++i) b.text[at++] = s[i];
    b.len = static_cast<uint8_t>(at);
    b.text[at] = 0;
}
