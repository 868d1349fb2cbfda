#pragma once
#include <cstddef>
#include <cstdint>

// Text put together in a fixed array: what does not fit is dropped, and
// `cut` tells so. `size` is the array's size; a zero-ended text keeps one
// byte of it for the zero, which then always follows the text.
struct TextBuilder {
    char* text;
    size_t size;
    size_t len;
    bool zeroEnded;
    bool cut;
};

// Appends n bytes of s, as many as fit. Inline: the line-information
// reader, built apart from this layer, puts its texts together with it too.
inline void Put(TextBuilder& b, const char* s, size_t n)
{
    size_t room = b.size - (b.zeroEnded ? 1 : 0);
    if (b.len > room)
        b.len = room;
    if (n > room - b.len) {
        n = room - b.len;
        b.cut = true;
    }
    for (size_t i = 0; i < n; i++)
        b.text[b.len + i] = s[i];
    b.len += n;
    if (b.zeroEnded)
        b.text[b.len] = 0;
}

// Appends the zero-ended text s; nothing for null.
inline void PutString(TextBuilder& b, const char* s)
{
    size_t n = 0;
    while (s != nullptr && s[n] != 0)
        n++;
    Put(b, s, n);
}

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
