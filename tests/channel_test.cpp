// The channel's modes and the codes 102 to 106, over real files.
#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/inoutres.h"
#include "tests/support/memchannel.h"
#include "tests/support/process.h"
#include "textio/os.h"

namespace {

// Each test drives a real file in a fresh temporary directory through a TextRec and then reads two
// results: the code left in InOutRes and the fields or file content left behind. InOutRes is
// shared by the whole process and a pending code makes Close do nothing, so it is zeroed around
// each test and taken after the steps under test. A Take left out would let one step's code pass
// for the next one's.
struct Channel : ::testing::Test {
    TempDir dir;
    TextRec t;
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

TEST_F(Channel, NeverAssignedRecordFailsToOpenWith102)
{
    // Zeroed and never assigned, so Mode is 0 rather than ModeClosed; that difference separates
    // 102 here from the 103 of an assigned but closed record.
    TextRec blank{};
    Reset(blank);
    EXPECT_EQ(Take(), 102);
    EXPECT_EQ(blank.Mode, 0);
    Rewrite(blank);
    EXPECT_EQ(Take(), 102);
}

TEST_F(Channel, OperationsOnAClosedRecordStore103)
{
    Assign(t, dir.File("x").c_str());
    BoundedString s{};
    // The unary plus turns each lambda into a plain function pointer; without it the four have
    // different types and the list cannot be deduced.
    auto ops = {
        +[](TextRec& r) { Close(r); },
        +[](TextRec& r) { Flush(r); },
        +[](TextRec& r) { WriteLineEnd(r); },
        +[](TextRec& r) { ReadSigned(r); },
    };
    for (auto op : ops) {
        op(t);
        EXPECT_EQ(Take(), 103);
    }
    // Even an empty string stores 103: the mode counts though there is nothing to write.
    WriteString(t, 0, s);
    EXPECT_EQ(Take(), 103);
}

TEST_F(Channel, ReadingAnOutputStores104AndWritingAnInputStores105)
{
    WriteFile(dir.File("in"), "1");
    Assign(t, dir.File("out").c_str());
    Rewrite(t);
    ASSERT_EQ(Take(), 0);
    ReadSigned(t);
    EXPECT_EQ(Take(), 104);
    // Works only because Take has cleared the 104; with it pending, the output would stay open.
    Close(t);

    Assign(t, dir.File("in").c_str());
    Reset(t);
    ASSERT_EQ(Take(), 0);
    BoundedString s{};
    WriteString(t, 0, s);
    EXPECT_EQ(Take(), 105);
    WriteLineEnd(t);
    EXPECT_EQ(Take(), 105);
    Flush(t);
    EXPECT_EQ(Take(), 105);
    Close(t);
    EXPECT_EQ(Take(), 0);
}

TEST_F(Channel, FailedOpenLeavesTheRecordClosed)
{
    Assign(t, dir.File("missing").c_str());
    Reset(t);
    EXPECT_EQ(Take(), 2);
    EXPECT_EQ(t.Mode, ModeClosed);
    EXPECT_EQ(t.Handle, UnusedHandle);
    Assign(t, dir.path.c_str());  // a directory opens for neither reading nor writing
    Reset(t);
    EXPECT_EQ(Take(), 5);
    Rewrite(t);
    EXPECT_EQ(Take(), 5);
    EXPECT_EQ(t.Mode, ModeClosed);
}

TEST_F(Channel, RewriteTruncatesAtOnceAndCloseWritesTheBuffer)
{
    WriteFile(dir.File("out"), "old content");
    Assign(t, dir.File("out").c_str());
    Rewrite(t);
    ASSERT_EQ(Take(), 0);
    EXPECT_EQ(ReadFile(dir.File("out")), "");
    WriteUnsigned(t, 0, 42);
    WriteEnd(t);
    EXPECT_EQ(ReadFile(dir.File("out")), "") << "a named file has no flush slot";
    Close(t);
    EXPECT_EQ(Take(), 0);
    EXPECT_EQ(ReadFile(dir.File("out")), "42");
    EXPECT_EQ(t.Mode, ModeClosed);
}

TEST_F(Channel, OpeningAnOpenRecordClosesItFirst)
{
    Assign(t, dir.File("out").c_str());
    Rewrite(t);
    WriteUnsigned(t, 0, 7);
    Rewrite(t);  // drains "7", then truncates
    EXPECT_EQ(Take(), 0);
    Close(t);
    // Empty shows the order: had the "7" been drained after the truncation, it would be here.
    EXPECT_EQ(ReadFile(dir.File("out")), "");
}

TEST_F(Channel, CloseWithAPendingCodeDoesNothing)
{
    Assign(t, dir.File("out").c_str());
    Rewrite(t);
    WriteUnsigned(t, 0, 7);
    // Planted by hand, so the lone buffered digit must survive the refused Close, at BufferPos 1,
    // for the second Close to write.
    InOutRes = 106;
    Close(t);
    EXPECT_EQ(Take(), 106);
    EXPECT_EQ(t.Mode, ModeOutput);
    EXPECT_EQ(t.BufferPos, 1u);
    EXPECT_EQ(ReadFile(dir.File("out")), "");
    Close(t);
    EXPECT_EQ(ReadFile(dir.File("out")), "7");
}

// A write that fails during Close ends as 101, and the handle is still
// released.
TEST_F(Channel, FailedDrainAtCloseStores101AndStillCloses)
{
    // This device opens normally and fails every write for lack of space, so the error first shows
    // when the buffer is drained.
    Assign(t, "/dev/full");
    Rewrite(t);
    ASSERT_EQ(Take(), 0);
    WriteUnsigned(t, 0, 3);
    Close(t);
    EXPECT_EQ(Take(), 101);
    EXPECT_EQ(t.Mode, ModeClosed);
    EXPECT_EQ(t.Handle, UnusedHandle);
}

// A file open for input is refused as an output, under its own name or
// another one; once closed it is remembered no more, and Rewrite replaces
// it.
TEST_F(Channel, ClosedInputCanBeRewritten)
{
    WriteFile(dir.File("f"), "1 2 3 4");
    // A hard link gives the same file a second name, so comparing names alone would not refuse it.
    std::filesystem::create_hard_link(dir.File("f"), dir.File("link"));
    for (const char* name : {"f", "link"}) {
        SCOPED_TRACE(name);
        TextRec in, out;
        Assign(in, dir.File("f").c_str());
        Reset(in);
        ASSERT_EQ(Take(), 0);
        Assign(out, dir.File(name).c_str());
        Rewrite(out);
        EXPECT_EQ(Take(), 5) << "refused while open for input";
        Close(in);
        ASSERT_EQ(Take(), 0);
        // The refused open left the assigned name in place, so no new Assign is needed.
        Rewrite(out);
        ASSERT_EQ(Take(), 0);
        WriteUnsigned(out, 0, 7);
        Close(out);
        EXPECT_EQ(Take(), 0);
        EXPECT_EQ(ReadFile(dir.File("f")), "7");
        // Puts back the input that the first pass replaced with "7".
        WriteFile(dir.File("f"), "1 2 3 4");
    }
}

TEST_F(Channel, StandardHandlesAreDevicesAndAreNeverClosed)
{
    TextRec out;
    // Outlives the test, hence the reset to UnusedHandle at the end.
    StdOutputHandle = 1;
    OpenStdIO(out, ModeOutput, 1);
    EXPECT_TRUE(do_isdevice(1));
    EXPECT_NE(out.FlushSlot, nullptr);
    Close(out);
    EXPECT_EQ(Take(), 0);
    EXPECT_EQ(out.Mode, ModeClosed);
    EXPECT_EQ(out.Handle, 1) << "the standard handle stays open";
    StdOutputHandle = UnusedHandle;
}

TEST_F(Channel, AssignCutsTheNameAt255)
{
    std::string name(300, 'n');
    Assign(t, name.c_str());
    // Reading Name as a C string also shows that a terminator follows the 255th character.
    EXPECT_EQ(std::string(t.Name), name.substr(0, 255));
    EXPECT_EQ(t.Mode, ModeClosed);
    EXPECT_EQ(t.BufferSize, 256u);
    EXPECT_EQ(std::string(t.LineBreak + 1, 2), "\r\n");
}

}  // namespace
