// fstat's device number, where statx is refused: two devices are the same
// only when both halves of the major and of the minor agree.
#include <gtest/gtest.h>

#include <sys/sysmacros.h>

#include "textio/linux/status.h"

namespace {

// Each number made as the C library makes one, split back by the layer,
// over the kernel's range: a 12-bit major and a 20-bit minor. Neighbouring
// cases differ in the minor's low 8 bits alone, in its bits above them
// alone, or in the major alone.
TEST(StatDevice, SplitsTheMajorAndBothPartsOfTheMinor)
{
    struct Case {
        unsigned major, minor;
    } cases[] = {
        {0, 0x2C}, {0, 0x12C}, {0, 0xFFF2C}, {8, 1}, {0x108, 1}, {0xFFF, 0xFFFFF}, {0x800, 0x80000},
    };
    for (const Case& c : cases) {
        uint32_t major = 0, minor = 0;
        SplitStatDevice(makedev(c.major, c.minor), major, minor);
        EXPECT_EQ(major, c.major) << std::hex << c.major << ":" << c.minor;
        EXPECT_EQ(minor, c.minor) << std::hex << c.major << ":" << c.minor;
    }
}

}  // namespace
