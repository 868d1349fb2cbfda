#include "textio/textio.h"

// Reads sign and base prefix. Positions count from 1, so position
// len + 1 means nothing is left.
InitResult InitVal(const BoundedString& s)
{
    InitResult r{1, false, 10};
    int len = s.len;
    auto at = [&](int pos) { return s.text[pos - 1]; };
    // No input reaches this skip: a token ReadSigned gathers holds no byte of 0x20 or below.
    while (r.position <= len && (at(r.position) == ' ' || at(r.position) == '\t'))
        r.position++;
    if (r.position <= len && (at(r.position) == '-' || at(r.position) == '+')) {
        r.negative = at(r.position) == '-';
        r.position++;
    }
    if (r.position <= len) {
        switch (at(r.position)) {
        case '$':
            r.base = 16;
            r.position++;
            break;
        case '%':
            r.base = 2;
            r.position++;
            break;
        case '&':
            r.base = 8;
            r.position++;
            break;
        case 'x':
        case 'X':
            r.base = 16;
            r.position++;
            break;
        case '0':
            if (r.position < len && (at(r.position + 1) == 'x' || at(r.position + 1) == 'X')) {
                r.base = 16;
                r.position += 2;
            }
            break;
        default: break;
        }
    }
    while (r.position < len && at(r.position) == '0')
        r.position++;
    return r;
}

static uint32_t DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint32_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<uint32_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<uint32_t>(c - 'a' + 10);
    return 16;
}

// Decimal values must fit the signed range; other bases may use all 64 bits
// and are read as two's complement.
int64_t ParseSigned(const BoundedString& s, int& position)
{
    InitResult init = InitVal(s);
    int len = s.len;
    position = init.position;
    if (position > len)
        return 0;
    uint64_t base = init.base;
    uint64_t limitPrev = UINT64_MAX / base;
    uint64_t limitNew = base == 10 ? INT64_MAX + static_cast<uint64_t>(init.negative) : UINT64_MAX;
    uint64_t acc = 0;
    for (int pos = init.position; pos <= len; pos++) {
        uint64_t u = DigitValue(s.text[pos - 1]);
        if (u >= base || acc > limitPrev || acc * base > limitNew - u) {
            position = pos;
            return 0;
        }
        acc = acc * base + u;
    }
    position = 0;
    return static_cast<int64_t>(init.negative ? 0 - acc : acc);
}
