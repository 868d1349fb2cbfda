// The cursor's promise for a failed read: the sticky flag set, the position
// at the end and a zero value, whatever the read.
#include <gtest/gtest.h>

#include <vector>

#include "lineinfo/bytes/bytereader.h"

namespace {

// Runs a table of reads, each over bytes too short or malformed for it, and checks the value
// returned and then the state the reader is left in. Each lambda turns its result into a uint64_t,
// so one loop can expect 0 from them all.
TEST(ByteReader, FailedReadsEndAtTheEndWithZero)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint64_t (*read)(ByteReader& r);
    } cases[] = {
        {"u32 short", {1, 2, 3}, [](ByteReader& r) -> uint64_t { return ReadU32(r); }},
        {"uleb unended", {0x81, 0x82}, [](ByteReader& r) { return ReadUleb(r); }},
        {"sleb unended", {0xff}, [](ByteReader& r) { return static_cast<uint64_t>(ReadSleb(r)); }},
        {"reserved initial length",
         {0xf0, 0xff, 0xff, 0xff, 0, 0, 0, 0},
         [](ByteReader& r) {
             uint8_t offsetSize = 0;
             return ReadInitialLength(r, offsetSize);
         }},
        {"64-bit initial length short",
         {0xff, 0xff, 0xff, 0xff, 1, 2},
         [](ByteReader& r) {
             uint8_t offsetSize = 0;
             return ReadInitialLength(r, offsetSize);
         }},
        {"text without its zero",
         {'a', 'b'},
         [](ByteReader& r) {
             size_t n = 0;
             // A null pointer becomes 0, to fit the common check.
             return static_cast<uint64_t>(ReadCString(r, n) != nullptr);
         }},
        {"child longer than the rest",
         {1, 2, 3},
         [](ByteReader& r) {
             // Asks for 4 bytes of 3. The child's bad flag gives the value, while the loop checks
             // the parent r.
             ByteReader c = ReadChild(r, 4);
             return static_cast<uint64_t>(c.bad ? 0 : 1);
         }},
    };
    for (const Case& c : cases) {
        ByteReader r = MakeReader(c.bytes.data(), c.bytes.size());
        // The read must come first, since the next two checks look at what it did to r.
        EXPECT_EQ(c.read(r), 0u) << c.name;
        EXPECT_TRUE(r.bad) << c.name;
        EXPECT_EQ(r.pos, r.size) << c.name;
    }
}

}  // namespace
