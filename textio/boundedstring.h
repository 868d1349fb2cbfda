#pragma once
#include <cstdint>

// Text of at most 255 bytes with its length. File names, tokens and report
// lines are bounded strings; longer text is cut at 255.
struct BoundedString {
    uint8_t len;
    char text[255];
};

inline constexpr int BoundedMax = 255;

// Appends n bytes of s, cutting the result at 255 bytes.
void Append(BoundedString& b, const char* s, int n);
// Appends a zero-ended text, cutting the result at 255 bytes.
void Append(BoundedString& b, const char* s);
// Appends the decimal digits of value.
void AppendUnsigned(BoundedString& b, uint64_t value);
