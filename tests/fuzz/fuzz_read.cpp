// Reads four integers from arbitrary bytes through the real text channel and
// compares them with a plain restatement of the token rules. The first input
// byte chooses the refill size (1..256), so refills fall anywhere in tokens
// and in separator runs; the remaining bytes are the content of the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/inoutres.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/support/memchannel.h"
#include "textio/textio.h"

namespace {

struct Outcome {
    int64_t values[4] = {0, 0, 0, 0};
    uint16_t code = 0;
};

// The digit value of c, or 99 when c is no digit at all.
unsigned DigitValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 99;
}

// Converts one token; false when it is no integer.
bool Convert(const std::string& s, int64_t& value)
{
    size_t i = 0;
    size_t n = s.size();
    while (i < n && (s[i] == ' ' || s[i] == '\t'))
        i++;
    bool negative = false;
    if (i < n && s[i] == '-') {
        negative = true;
        i++;
    } else if (i < n && s[i] == '+') {
        i++;
    }
    unsigned base = 10;
    if (i < n) {
        char c = s[i];
        if (c == '$' || c == 'x' || c == 'X') {
            base = 16;
            i++;
        } else if (c == '%') {
            base = 2;
            i++;
        } else if (c == '&') {
            base = 8;
            i++;
        } else if (c == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
            base = 16;
            i += 2;
        }
    }
    while (i + 1 < n && s[i] == '0')
        i++;
    if (i >= n)
        return false;
    // Limits on the magnitude, compared before each step without overflow.
    uint64_t limit = UINT64_MAX;
    if (base == 10)
        limit = negative ? (uint64_t{1} << 63) : (uint64_t{1} << 63) - 1;
    uint64_t acc = 0;
    for (; i < n; i++) {
        unsigned d = DigitValue(static_cast<unsigned char>(s[i]));
        if (d >= base)
            return false;
        if (acc > (limit - d) / base)
            return false;
        acc = acc * base + d;
    }
    if (negative)
        acc = 0 - acc;
    value = static_cast<int64_t>(acc);
    return true;
}

Outcome Expected(const uint8_t* data, size_t size)
{
    Outcome r;
    size_t pos = 0;
    for (int k = 0; k < 4; k++) {
        while (pos < size && data[pos] <= 0x20 && data[pos] != 0x1A)
            pos++;
        if (pos >= size || data[pos] == 0x1A)
            continue;  // the data has ended: 0, no error
        std::string token;
        while (pos < size && data[pos] > 0x20 && token.size() < 255)
            token.push_back(static_cast<char>(data[pos++]));
        if (!Convert(token, r.values[k])) {
            r.values[k] = 0;
            r.code = 106;
            break;
        }
    }
    return r;
}

Outcome Actual(const uint8_t* data, size_t size, size_t piece)
{
    InOutRes = 0;
    MemSource src{std::string(reinterpret_cast<const char*>(data), size), 0, piece, 0};
    TextRec t;
    OpenMemInput(t, src);
    Outcome r;
    for (int k = 0; k < 4; k++) {
        r.values[k] = ReadSigned(t);
        ReadEnd(t);
        if (InOutRes != 0)
            break;
    }
    r.code = InOutRes;
    InOutRes = 0;
    return r;
}

}  // namespace

bool ReadAgreesWithRules(const uint8_t* data, size_t size)
{
    if (size == 0)
        return true;
    size_t piece = size_t{data[0]} + 1;
    Outcome want = Expected(data + 1, size - 1);
    Outcome got = Actual(data + 1, size - 1, piece);
    if (got.code != want.code)
        return false;
    for (int k = 0; k < 4; k++)
        if (got.values[k] != want.values[k])
            return false;
    return true;
}

#ifndef TOVRAX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!ReadAgreesWithRules(data, size))
        __builtin_trap();
    return 0;
}
#endif
