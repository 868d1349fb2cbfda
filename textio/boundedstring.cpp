/*
 * Appends text and decimal numbers to bounded strings; each variant ends in Put, which does the
 * cutting.
 */
#include "textio/boundedstring.h"

#include <cstddef>

void Append(BoundedString& b, const char* s, int n)
{
    TextBuilder t{b.text, sizeof b.text, b.len, false, false};
    Put(t, s, n > 0 ? static_cast<size_t>(n) : 0);
    b.len = static_cast<uint8_t>(t.len);
}

void Append(BoundedString& b, const char* s)
{
    int n = 0;
    while (s[n] != 0 && n < BoundedMax)
        n++;
    Append(b, s, n);
}

void AppendUnsigned(BoundedString& b, uint64_t value)
{
    char digits[20];
    int n = 0;
    do {
        // Digits come lowest first, so they fill the array from its end: 42 puts 2 at index 19 and
        // 4 at 18.
        digits[sizeof digits - 1 - static_cast<size_t>(n)] = static_cast<char>('0' + value % 10);
        value /= 10;
        n++;
    } while (value != 0);
    Append(b, digits + sizeof digits - n, n);
}
