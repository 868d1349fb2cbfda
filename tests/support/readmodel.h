#pragma once
#include <cstdint>
#include <string>

// A plain restatement of the input rules, independent of the channel: what
// the program's read statement gives for the bytes of tovrax.in.

struct ReadOutcome {
    int64_t values[4] = {0, 0, 0, 0};  // A to D; 0 for a value missing at the end of the data
    uint16_t code = 0;                 // 106 when a token is no integer in range
};

// One token as an integer: an optional sign, base prefix and digits;
// false when it is no integer in range.
bool ConvertToken(const std::string& token, int64_t& value);
// The four values of the data, or the error the read statement stops at.
ReadOutcome ReadByTheRules(const std::string& data);
