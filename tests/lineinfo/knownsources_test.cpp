// What an opening of the line information remembers, and when a later
// opening may take it instead of reading the files again.
#include <gtest/gtest.h>

#include <cstring>

#include "lineinfo/debugfile/knownsources.h"

namespace {

const FileIdentity Program{0x801, 1234567, 40960, 1700000000, 1700000001};

// Two files are the same only when every part of their identity is. Above
// all the device: a file number, size and times may well be matched by a
// file on another file system (a copy of the program on another volume,
// with its times kept).
TEST(KnownSources, EveryPartOfTheIdentityCounts)
{
    struct {
        const char* name;
        uint64_t FileIdentity::*part;
    } cases[] = {
        {"another device", &FileIdentity::device},     {"another file number", &FileIdentity::inode},
        {"another size", &FileIdentity::size},         {"another last-write time", &FileIdentity::mtime},
        {"another change time", &FileIdentity::ctime},
    };
    EXPECT_TRUE(SameIdentity(Program, Program));
    for (const auto& c : cases) {
        FileIdentity other = Program;
        other.*c.part += 1;
        EXPECT_FALSE(SameIdentity(Program, other)) << c.name;
        EXPECT_FALSE(SameIdentity(other, Program)) << c.name;
    }
}

// The sources remembered from the program on one device are not those of
// a file with its file number, size and times on another; on the same
// device they give the sections again, at the same offsets in the file.
TEST(KnownSources, RememberedSourcesAreForTheSameDeviceOnly)
{
    uint8_t file[256] = {};
    DebugImage d{};
    d.line = ByteSpan{file + 64, 32};
    d.info = ByteSpan{file + 128, 16};
    d.anchor = 0x401000;
    const FileIdentity debug{0x802, 99, 256, 1700000002, 1700000003};
    KnownSources k{};
    RememberSources(k, Program, d.anchor, d, file, "/usr/lib/debug/tovrax.debug", debug);
    ASSERT_TRUE(k.known);
    EXPECT_TRUE(k.separate);
    EXPECT_STREQ(k.debugPath, "/usr/lib/debug/tovrax.debug");
    EXPECT_TRUE(SameIdentity(k.exe, Program));
    EXPECT_TRUE(SameIdentity(k.debug, debug));
    FileIdentity elsewhere = Program, debugElsewhere = debug;
    elsewhere.device = 0x803;
    debugElsewhere.device = 0x803;
    EXPECT_FALSE(SameIdentity(k.exe, elsewhere));
    EXPECT_FALSE(SameIdentity(k.debug, debugElsewhere));
    uint8_t again[256] = {};
    DebugImage e = ImageAt(k.layout, again);
    EXPECT_EQ(e.line.data, again + 64);
    EXPECT_EQ(e.line.size, 32u);
    EXPECT_EQ(e.info.data, again + 128);
    EXPECT_EQ(e.anchor, 0x401000u);
    EXPECT_EQ(e.abbrev.size, 0u);

    KnownSources self{};
    RememberSources(self, Program, d.anchor, d, file, nullptr, FileIdentity{});
    EXPECT_FALSE(self.separate);
    EXPECT_STREQ(self.debugPath, "");
}

}  // namespace
