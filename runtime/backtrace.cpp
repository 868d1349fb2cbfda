/*
 * Formats addresses as plain report lines, the default until BackTraceStrFunc is replaced.
 */
#include "runtime/runerror.h"

BackTraceFunc BackTraceStrFunc = SysBackTraceStr;

BoundedString HexStr(uint64_t value)
{
    BoundedString s;
    s.len = 16;
    // Filling from the right keeps leading zeros: 0x2A gives fourteen zeros, then 2A.
    for (int i = 15; i >= 0; i--, value >>= 4)
        s.text[i] = "0123456789ABCDEF"[value & 15];
    return s;
}

BoundedString SysBackTraceStr(void* address)
{
    BoundedString s;
    s.len = 0;
    Append(s, "  $");
    BoundedString hex = HexStr(reinterpret_cast<uintptr_t>(address));
    Append(s, hex.text, hex.len);
    return s;
}
