// Writing through a channel that drains into memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/inoutres.h"
#include "tests/support/bounded.h"
#include "tests/support/memchannel.h"

namespace {

TEST(WriteBuffer, FillsAndDrainsAcrossTheBufferSize)
{
    // The totals lie on and to either side of one and two 256-byte buffers; 0 makes no write at
    // all.
    for (size_t total : {0u, 1u, 255u, 256u, 257u, 511u, 512u, 513u, 1000u}) {
        for (size_t step : {1u, 100u, 255u, 256u, 300u}) {
            MemSink sink;
            TextRec t;
            OpenMemOutput(t, sink);
            std::string expected;
            for (size_t i = 0; i < total; i += step) {
                std::string part;
                for (size_t j = i; j < std::min(total, i + step); j++)
                    part += static_cast<char>('a' + j % 26);
                WriteBuffer(t, part.data(), part.size());
                expected += part;
            }
            for (size_t d : sink.drains)
                EXPECT_EQ(d, 256u) << "only full buffers drain before the end";
            // What has not drained is still buffered. With steps of 256, a total of 513 drains
            // twice and leaves 1 byte, while 512 drains once and leaves a full 256.
            EXPECT_EQ(t.BufferPos, total - sink.bytes.size());
            EXPECT_LE(t.BufferPos, 256u);
            Flush(t);
            EXPECT_EQ(sink.bytes, expected) << total << "/" << step;
        }
    }
}

TEST(WriteString, RightAlignsInItsField)
{
    // A width below the text's length, or a negative one, neither cuts nor pads. Width 300 needs
    // 299 spaces, more than the buffer holds, so the padding itself has to cross a drain.
    struct Case {
        int32_t width;
        std::string text, expected;
    } cases[] = {
        {0, "abc", "abc"},
        {2, "abc", "abc"},
        {5, "abc", "  abc"},
        {-4, "ab", "ab"},
        {300, "x", std::string(299, ' ') + "x"},
    };
    for (const Case& c : cases) {
        InOutRes = 0;
        MemSink sink;
        TextRec t;
        OpenMemOutput(t, sink);
        WriteString(t, c.width, Bounded(c.text));
        Flush(t);
        EXPECT_EQ(sink.bytes, c.expected) << c.width;
    }
}

TEST(WriteUnsigned, DecimalDigitsWithoutSign)
{
    // Zero must still give one digit, and UINT64_MAX gives the longest result, 20 digits.
    struct Case {
        uint64_t value;
        int32_t width;
        std::string expected;
    } cases[] = {
        {0, 0, "0"}, {3, 0, "3"}, {10, 0, "10"}, {7, 3, "  7"}, {UINT64_MAX, 0, "18446744073709551615"},
    };
    for (const Case& c : cases) {
        MemSink sink;
        TextRec t;
        OpenMemOutput(t, sink);
        WriteUnsigned(t, c.width, c.value);
        Flush(t);
        EXPECT_EQ(sink.bytes, c.expected);
    }
}

TEST(WriteLineEnd, WritesCrLfAndFlushesADevice)
{
    MemSink sink;
    TextRec t;
    OpenMemOutput(t, sink);
    // A set FlushSlot is how a channel is treated as a device, as in OpenStdIO. The line end
    // drains through it, while WriteString alone leaves the sink empty.
    t.FlushSlot = MemWrite;
    WriteString(t, 0, Bounded("line"));
    EXPECT_EQ(sink.bytes, "");
    WriteLineEnd(t);
    EXPECT_EQ(sink.bytes, "line\r\n");
}

TEST(WriteString, PendingCodeWritesNothing)
{
    MemSink sink;
    TextRec t;
    OpenMemOutput(t, sink);
    // With a code pending, all three calls must leave the buffer untouched. It is reset at the end
    // because InOutRes outlives the test.
    InOutRes = 5;
    WriteString(t, 10, Bounded("x"));
    WriteUnsigned(t, 0, 1);
    WriteLineEnd(t);
    EXPECT_EQ(t.BufferPos, 0u);
    InOutRes = 0;
}

// A short drain ends as 101 and the buffered bytes are dropped.
TEST(WriteBuffer, ShortDrainDropsTheBuffer)
{
    InOutRes = 0;
    MemSink sink;
    sink.accept = 10;
    TextRec t;
    OpenMemOutput(t, sink);
    // The first 256 bytes fill the buffer, their drain falls short and drops them, and the other
    // 300 - 256 = 44 bytes are buffered afterwards.
    WriteBuffer(t, std::string(300, 'z').data(), 300);
    EXPECT_EQ(InOutRes, 101);
    EXPECT_EQ(t.BufferPos, 44u);
    InOutRes = 0;
}

// Bytes that exactly fill the buffer stay there, undrained, whether one
// statement or several brought them; the drain, and its failure, belong to
// the statement whose bytes no longer fit.
TEST(WriteBuffer, FailedDrainBelongsToTheStatementThatOverflows)
{
    struct Case {
        const char* name;
        // Each width pads a single x to that many bytes, so every case adds up to 256: 200 + 56,
        // or 256 times 1.
        std::vector<int32_t> fill;  // widths of the statements that fill the buffer
    } cases[] = {
        {"one statement", {256}},
        {"two statements", {200, 56}},
        {"a byte at a time", std::vector<int32_t>(256, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InOutRes = 0;
        MemSink sink;
        sink.accept = 0;
        TextRec t;
        OpenMemOutput(t, sink);
        for (int32_t width : c.fill) {
            WriteString(t, width, Bounded("x"));
            WriteEnd(t);
            // The sink accepts nothing, so a drain during the filling would already show here as
            // 101.
            ASSERT_EQ(InOutRes, 0);
        }
        EXPECT_EQ(t.BufferPos, 256u);
        EXPECT_TRUE(sink.drains.empty());
        // This is byte 257, the first that does not fit, so the one drain of 256 bytes and its 101
        // fall to this statement.
        WriteString(t, 0, Bounded("y"));
        WriteEnd(t);
        EXPECT_EQ(InOutRes, 101);
        EXPECT_EQ(sink.drains, std::vector<size_t>{256});
        InOutRes = 0;
    }
}

}  // namespace
