/*
 * Works out from the input bytes alone which four values a read should give. ReadByTheRules cuts
 * out tokens and ConvertToken judges each; the first one refused ends the read, leaving the later
 * values 0.
 */
#include "tests/support/readmodel.h"

namespace {

// The digit value of c, or 99 when c is no digit at all.
unsigned DigitValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10u;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10u;
    // Above every base, so the one test against base also refuses non-digits.
    return 99;
}

}  // namespace

bool ConvertToken(const std::string& s, int64_t& value)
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
    // The last character is kept, so "0" still has a digit while a bare "$" fails below.
    while (i + 1 < n && s[i] == '0')
        i++;
    if (i >= n)
        return false;
    // Limits on the magnitude, compared before each step without overflow.
    uint64_t limit = UINT64_MAX;
    // Only decimal is held to the signed range; other bases may fill all 64 bits, so
    // "$FFFFFFFFFFFFFFFF" gives -1.
    if (base == 10)
        limit = negative ? (uint64_t{1} << 63) : (uint64_t{1} << 63) - 1;
    uint64_t acc = 0;
    for (; i < n; i++) {
        unsigned d = DigitValue(static_cast<unsigned char>(s[i]));
        if (d >= base)
            return false;
        // With the positive decimal limit 9223372036854775807, acc 922337203685477580 still takes
        // a 7 but refuses an 8.
        if (acc > (limit - d) / base)
            return false;
        acc = acc * base + d;
    }
    if (negative)
        acc = 0 - acc;
    value = static_cast<int64_t>(acc);
    return true;
}

ReadOutcome ReadByTheRules(const std::string& text)
{
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    size_t size = text.size();
    ReadOutcome r;
    size_t pos = 0;
    for (int k = 0; k < 4; k++) {
        while (pos < size && data[pos] <= 0x20 && data[pos] != 0x1A)
            pos++;
        // The 0x1A is not stepped over, so the remaining rounds stop at it too.
        if (pos >= size || data[pos] == 0x1A)
            continue;  // the data has ended: 0, no error
        std::string token;
        // A longer run is cut without a blank: 300 zeros make tokens of 255 and 45.
        while (pos < size && data[pos] > 0x20 && token.size() < 255)
            token.push_back(static_cast<char>(data[pos++]));
        if (!ConvertToken(token, r.values[k])) {
            r.values[k] = 0;
            r.code = 106;
            break;
        }
    }
    return r;
}
