// The integer syntax, token by token.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/bounded.h"
#include "textio/textio.h"

namespace {

struct ParseCase {
    std::string token;
    bool ok;
    int64_t value;  // when ok
};

const ParseCase CaseTable[] = {
    {"0", true, 0},
    {"7", true, 7},
    {"+7", true, 7},
    {"-0", true, 0},
    {"-12", true, -12},
    {"000123", true, 123},
    {"$FF", true, 255},
    {"$ff", true, 255},
    {"%101", true, 5},
    {"&17", true, 15},
    {"0x1F", true, 31},
    {"0X1f", true, 31},
    {"x10", true, 16},
    {"X10", true, 16},
    {"+0x10", true, 16},
    {"-$1", true, -1},
    {"$" + std::string(16, 'F'), true, -1},
    {"-$" + std::string(16, 'F'), true, 1},
    {"%" + std::string(64, '1'), true, -1},
    {"&1" + std::string(21, '7'), true, -1},
    {"$8000000000000000", true, INT64_MIN},
    {"9223372036854775807", true, INT64_MAX},
    {"-9223372036854775808", true, INT64_MIN},
    {"0009223372036854775807", true, INT64_MAX},
    {"9223372036854775808", false, 0},
    {"-9223372036854775809", false, 0},
    {"18446744073709551615", false, 0},
    {"99999999999999999999", false, 0},
    {"$1" + std::string(16, '0'), false, 0},
    {"&2" + std::string(21, '0'), false, 0},
    {"%1" + std::string(64, '0'), false, 0},
    {"1,2", false, 0},
    {"1e5", false, 0},
    {"1.0", false, 0},
    {"12abc", false, 0},
    {"AB", false, 0},
    {"ab", false, 0},
    {"-", false, 0},
    {"+", false, 0},
    {"$", false, 0},
    {"0x", false, 0},
    {"x", false, 0},
    {"00x10", false, 0},
    {"--1", false, 0},
    {"+-1", false, 0},
    {"%2", false, 0},
    {"&8", false, 0},
    {"$G", false, 0},
    {"\xEF\xBB\xBF"
     "1",
     false, 0},
    {"0" + std::string(254, '0'), true, 0},
    {std::string(254, '0') + "9", true, 9},
};

TEST(ParseSigned, TokenTable)
{
    for (const ParseCase& c : CaseTable) {
        int position = -1;
        int64_t value = ParseSigned(Bounded(c.token), position);
        if (c.ok) {
            EXPECT_EQ(position, 0) << c.token;
            EXPECT_EQ(value, c.value) << c.token;
        } else {
            EXPECT_NE(position, 0) << c.token;
            EXPECT_EQ(value, 0) << c.token;
        }
    }
}

struct PositionCase {
    std::string token;
    int position;  // where the failure is reported, counted from 1
};

TEST(ParseSigned, FailurePositionNamesTheOffendingCharacter)
{
    const PositionCase cases[] = {
        {"12abc", 3},
        {"1,2", 2},
        {"-", 2},
        {"$", 2},
        {"0x", 3},
        {"00x10", 3},
        {"9223372036854775808", 19},
        {"$1" + std::string(16, '0'), 18},
    };
    for (const PositionCase& c : cases) {
        int position = 0;
        ParseSigned(Bounded(c.token), position);
        EXPECT_EQ(position, c.position) << c.token;
    }
}

// A token shorter than the one read before it sits in front of that
// token's bytes: the text past len is never looked at. Each case's text
// holds, past the token, the bytes that would make another value or another
// failure of it.
TEST(ParseSigned, BytesPastTheTokenAreNotRead)
{
    struct Case {
        const char* text;  // the token, then what an earlier token left
        uint8_t len;
        int64_t value;
        int position;
    } cases[] = {
        // A lone 0 is no "0x" prefix without digits.
        {"0x1", 1, 0, 0},
        {"0X1", 1, 0, 0},
        {"-0x1", 2, 0, 0},
        // The last zero stays a digit.
        {"000", 1, 0, 0},
        // A sign alone fails just after it, not after a prefix.
        {"-$1", 1, 0, 2},
        {"12", 1, 1, 0},
    };
    for (const Case& c : cases) {
        BoundedString s{};
        std::memcpy(s.text, c.text, std::strlen(c.text));
        s.len = c.len;
        int position = -1;
        int64_t value = ParseSigned(s, position);
        EXPECT_EQ(value, c.value) << c.text << ", len " << int(c.len);
        EXPECT_EQ(position, c.position) << c.text << ", len " << int(c.len);
    }
}

TEST(InitVal, PrefixesSignsAndLeadingZeros)
{
    struct Case {
        std::string s;
        int position;
        bool negative;
        uint32_t base;
    } cases[] = {
        {"", 1, false, 10},     {" \t-5", 4, true, 10}, {"+$1", 3, false, 16},
        {"0x1", 3, false, 16},  {"0", 1, false, 10},    {"000", 3, false, 10},
        {"-%0001", 6, true, 2}, {"&", 2, false, 8},     {"X", 2, false, 16},
    };
    for (const Case& c : cases) {
        InitResult r = InitVal(Bounded(c.s));
        EXPECT_EQ(r.position, c.position) << c.s;
        EXPECT_EQ(r.negative, c.negative) << c.s;
        EXPECT_EQ(r.base, c.base) << c.s;
    }
}

}  // namespace
