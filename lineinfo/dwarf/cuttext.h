#pragma once
#include <cstddef>

#include "textio/boundedstring.h"

// The reader's answers are cut at this many bytes and followed by a zero.
inline constexpr size_t AnswerMax = 254;

void ClearText(BoundedString& b);
// Appends n bytes of s, cutting at AnswerMax.
void PutText(BoundedString& b, const char* s, size_t n);
