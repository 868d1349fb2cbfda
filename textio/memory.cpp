// The memory routines the compiler calls for copies, fills, comparisons and
// text lengths (record assignments, zero fills, array compares, counting
// loops). The program links no C library, so it brings its own; the hosted
// test programs take the C library's. Built with the compiler's loop-to-call rewriting off, so that
// these loops do not become calls of themselves.
#include <cstddef>

extern "C" {

void* memcpy(void* dest, const void* src, size_t n)
{
    unsigned char* d = static_cast<unsigned char*>(dest);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    for (size_t i = 0; i < n; i++)
        d[i] = s[i];
    return dest;
}

void* memmove(void* dest, const void* src, size_t n)
{
    unsigned char* d = static_cast<unsigned char*>(dest);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    if (d < s) {
        for (size_t i = 0; i < n; i++)
            d[i] = s[i];
    } else {
        for (size_t i = n; i > 0; i--)
            d[i - 1] = s[i - 1];
    }
    return dest;
}

void* memset(void* dest, int value, size_t n)
{
    unsigned char* d = static_cast<unsigned char*>(dest);
    for (size_t i = 0; i < n; i++)
        d[i] = static_cast<unsigned char>(value);
    return dest;
}

int memcmp(const void* a, const void* b, size_t n)
{
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < n; i++) {
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

// The compiler also recognises a loop that counts up to a zero byte.
size_t strlen(const char* s)
{
    size_t n = 0;
    while (s[n] != 0)
        n++;
    return n;
}

}  // extern "C"
