// The channel's close of a named file over the OS layer the test program is
// built with: the Linux and the Windows unit tests both run these cases.
#include <gtest/gtest.h>

#include "runtime/inoutres.h"
#include "tests/support/scratch.h"
#include "textio/os.h"
#include "textio/textio.h"

namespace {

struct ChannelClose : ::testing::Test {
    TestDir dir;
    void SetUp() override { InOutRes = 0; }
    void TearDown() override { InOutRes = 0; }
    // Takes the pending code and clears it, as a check would.
    uint16_t Take()
    {
        uint16_t code = InOutRes;
        InOutRes = 0;
        return code;
    }
};

// A close the OS reports as failed gives 101 for an output, nothing for an
// input. The handle is closed behind the channel's back, so its own close
// fails (EBADF on Linux, ERROR_INVALID_HANDLE on Windows); nothing is opened
// in between to take its value.
TEST_F(ChannelClose, FailedCloseStores101ForAnOutputOnly)
{
    struct Case {
        const char* name;
        void (*open)(TextRec&);
        uint16_t code;
    } cases[] = {
        {"output", [](TextRec& r) { Rewrite(r); }, 101},
        {"input", [](TextRec& r) { Reset(r); }, 0},
    };
    WriteFile(dir.File("f"), "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextRec t;
        Assign(t, dir.File("f").c_str());
        c.open(t);
        ASSERT_EQ(Take(), 0);
        ASSERT_TRUE(do_close(t.Handle));
        Close(t);
        EXPECT_EQ(Take(), c.code);
        EXPECT_EQ(t.Mode, ModeClosed);
        EXPECT_EQ(t.Handle, UnusedHandle);
    }
}

}  // namespace
