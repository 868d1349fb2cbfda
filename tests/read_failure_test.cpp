// A read that fails after earlier refills succeeded: the values read before
// it stand, the failing read stores the OS-derived code, and every later
// read gives 0 without asking the source again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/inoutres.h"
#include "tests/support/memchannel.h"

namespace {

struct FailCase {
    const char* name;
    std::string input;
    size_t piece;
    int failAfter;                // refills that succeed
    std::vector<int64_t> before;  // values of the reads before the failing one
};

const std::string Pad(250, ' ');

const FailCase CaseTable[] = {
    {"first refill fails", "1 2 3 4", 256, 0, {}},
    {"second buffer, among separators", "11 22" + Pad + " 33 44", 256, 1, {11, 22}},
    {"second buffer, inside a token", "11 " + Pad + "12345 6", 256, 1, {11}},
    {"fifth one-byte refill", "1 2 3 4", 1, 4, {1, 2}},
    {"third short refill", "7 8 9 10", 3, 2, {7, 8, 9}},
};

TEST(ReadFailure, LaterRefillFails)
{
    for (const FailCase& c : CaseTable) {
        SCOPED_TRACE(c.name);
        InOutRes = 0;
        MemSource src{c.input, 0, c.piece, 0};
        src.failAfter = c.failAfter;
        src.failCode = 161;
        TextRec t;
        OpenMemInput(t, src);
        for (int64_t v : c.before) {
            EXPECT_EQ(ReadSigned(t), v);
            ReadEnd(t);
            ASSERT_EQ(InOutRes, 0);
        }
        ReadSigned(t);
        EXPECT_EQ(InOutRes, 161) << "the read that met the failure stores its code";
        EXPECT_EQ(src.refills, c.failAfter + 1);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(ReadSigned(t), 0);
        EXPECT_EQ(InOutRes, 161) << "the first code stays";
        EXPECT_EQ(src.refills, c.failAfter + 1) << "no refill while the code is pending";
        InOutRes = 0;
    }
}

}  // namespace
