// OS error numbers to I/O results. The Linux errors that come before them
// are tested end to end, as a user meets them (linux/errors_e2e_test.cpp).
#include <gtest/gtest.h>

#include "runtime/inoutres.h"
#include "textio/textio.h"

namespace {

TEST(Errno2InOutRes, MappingTable)
{
    struct Case {
        uint32_t os;
        uint16_t code;
    } cases[] = {
        {2, 2},    {3, 3},    {4, 4},  {5, 5},   {6, 6},   {18, 18},   {19, 150},  {29, 160},
        {30, 161}, {31, 162}, {32, 5}, {145, 5}, {183, 5}, {112, 101}, {109, 109}, {0x12345, 0x2345},
    };
    for (const Case& c : cases) {
        InOutRes = 0;
        Errno2InOutRes(c.os);
        EXPECT_EQ(InOutRes, c.code) << c.os;
    }
    InOutRes = 0;
}

}  // namespace
