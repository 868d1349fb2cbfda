// Where a stripped program's debug file is looked for, and which file found
// there is taken: the places from the program's directory, build ID and
// debug link, and the checks of a candidate, without any file opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lineinfo/debugfile/debugfile.h"
#include "lineinfo/debugfile/debuglink.h"
#include "lineinfo/workcounts.h"
#include "testsupport.h"

namespace {

const std::string Fixtures = LINEINFO_FIXTURE_DIR;

struct PlacesCase {
    const char* name;
    std::string dir;  // the program's directory, final '/' included
    std::vector<uint8_t> buildId;
    std::string link;
    const char* root;
    std::vector<std::string> places;  // "id:" for a build-ID place, "link:" for a link place
};

void PrintTo(const PlacesCase& c, std::ostream* os)
{
    *os << c.name;
}

class DebugPlacesTest : public ::testing::TestWithParam<PlacesCase> {};

TEST_P(DebugPlacesTest, InTheOrderTheyAreTried)
{
    const PlacesCase& c = GetParam();
    DebugPlaces out{};
    ByteSpan id{c.buildId.data(), c.buildId.size()};
    DebugFilePlaces(c.dir.data(), c.dir.size(), id, c.link.data(), c.link.size(), c.root, out);
    std::vector<std::string> got;
    for (int i = 0; i < out.count; i++)
        got.push_back((out.place[i].byBuildId ? "id:" : "link:") + std::string(out.place[i].path));
    EXPECT_EQ(got, c.places);
}

const std::vector<uint8_t> Id = {0xab, 0x01, 0xcd, 0xef};
// A directory that makes "<dir>tovrax.debug" n bytes long.
std::string DirFor(size_t n)
{
    return "/" + std::string(n - 1 - 13, 'd') + "/";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DebugPlacesTest,
    ::testing::Values(
        PlacesCase{"build_id_and_link",
                   "/opt/bin/",
                   Id,
                   "tovrax.debug",
                   nullptr,
                   {"id:/opt/bin/../lib/debug/.build-id/ab/01cdef.debug",
                    "id:/usr/lib/debug/.build-id/ab/01cdef.debug", "link:/opt/bin/tovrax.debug",
                    "link:/opt/bin/.debug/tovrax.debug", "link:/usr/lib/debug/opt/bin/tovrax.debug"}},
        PlacesCase{
            "no_build_id",
            "/opt/bin/",
            {},
            "t.debug",
            nullptr,
            {"link:/opt/bin/t.debug", "link:/opt/bin/.debug/t.debug", "link:/usr/lib/debug/opt/bin/t.debug"}},
        PlacesCase{
            "build_id_of_one_byte_is_no_build_id",
            "/opt/bin/",
            {0xab},
            "t.debug",
            nullptr,
            {"link:/opt/bin/t.debug", "link:/opt/bin/.debug/t.debug", "link:/usr/lib/debug/opt/bin/t.debug"}},
        PlacesCase{"build_id_of_two_bytes",
                   "/b/",
                   {0x00, 0xff},
                   "",
                   nullptr,
                   {"id:/b/../lib/debug/.build-id/00/ff.debug", "id:/usr/lib/debug/.build-id/00/ff.debug"}},
        PlacesCase{"neither", "/opt/bin/", {}, "", nullptr, {}},
        PlacesCase{"relative_directory_has_no_system_link_place",
                   "bin/",
                   {},
                   "t.debug",
                   nullptr,
                   {"link:bin/t.debug", "link:bin/.debug/t.debug"}},
        PlacesCase{"program_named_without_a_directory",
                   "",
                   Id,
                   "t.debug",
                   nullptr,
                   {"id:../lib/debug/.build-id/ab/01cdef.debug", "id:/usr/lib/debug/.build-id/ab/01cdef.debug",
                    "link:t.debug", "link:.debug/t.debug"}},
        PlacesCase{"debug_root_before_the_system_places",
                   "/opt/bin/",
                   Id,
                   "t.debug",
                   "/tmp/root",
                   {"id:/opt/bin/../lib/debug/.build-id/ab/01cdef.debug",
                    "id:/tmp/root/usr/lib/debug/.build-id/ab/01cdef.debug", "link:/opt/bin/t.debug",
                    "link:/opt/bin/.debug/t.debug", "link:/tmp/root/usr/lib/debug/opt/bin/t.debug"}},
        // 1023 bytes and the zero fill a place; a byte more and it is left out.
        PlacesCase{"path_at_the_capacity",
                   DirFor(1023),
                   {},
                   "tovrax.debug",
                   nullptr,
                   {"link:" + DirFor(1023) + "tovrax.debug"}},
        PlacesCase{"path_over_the_capacity", DirFor(1024), {}, "tovrax.debug", nullptr, {}}),
    [](const ::testing::TestParamInfo<PlacesCase>& i) { return std::string(i.param.name); });

// The checks of a candidate, on the split fixture: its debug file and a
// copy of it that is no image at all. The checksum, a pass over the whole
// file, is computed only for an image that holds line information.
TEST(CheckDebugFile, ChecksumsOnlyAnImageWithLineInformation)
{
    std::vector<uint8_t> debug = ReadWholeFile(Fixtures + "/g++_dwarf5_O0_pie.debug");
    std::vector<uint8_t> program = ReadWholeFile(Fixtures + "/g++_dwarf5_O0_pie.stripped");
    ASSERT_GT(debug.size(), 64u);
    DebugImage exe{};
    ASSERT_EQ(ElfDebugImage(program.data(), program.size(), exe), ElfRefusal::None);
    uint32_t crc = DebugLinkCrc(debug.data(), debug.size());
    std::vector<uint8_t> junk = debug;
    junk[0] = 0;
    std::vector<uint8_t> otherId = debug;
    DebugImage d{};
    ASSERT_EQ(ElfDebugImage(otherId.data(), otherId.size(), d), ElfRefusal::None);
    ASSERT_GE(d.buildId.size, 2u);
    otherId[static_cast<size_t>(d.buildId.data - otherId.data())] ^= 1;
    uint32_t otherCrc = DebugLinkCrc(otherId.data(), otherId.size());
    // A program that carries no build ID: the link's checksum alone decides.
    DebugImage noId = exe;
    noId.buildId = ByteSpan{nullptr, 0};
    struct Case {
        const char* name;
        const std::vector<uint8_t>& file;
        const DebugImage& exe;
        bool byBuildId;
        uint32_t crc;
        bool taken;
        uint32_t checksums;
    } cases[] = {
        {"by the link, right checksum", debug, exe, false, crc, true, 1},
        {"by the link, other checksum", debug, exe, false, crc ^ 1, false, 1},
        {"by the link, no image", junk, exe, false, crc, false, 0},
        {"by the link, program without line information", program, exe, false, crc, false, 0},
        // Another program's debug file: refused before the pass over it,
        // even with the checksum the link gives.
        {"by the link, another build ID", otherId, exe, false, otherCrc, false, 0},
        {"by the link, a program without build ID", otherId, noId, false, otherCrc, true, 1},
        {"by build ID, the same", debug, exe, true, 0, true, 0},
        {"by build ID, another", otherId, exe, true, 0, false, 0},
        {"by build ID, no image", junk, exe, true, 0, false, 0},
    };
    for (const Case& c : cases) {
        uint32_t before = DebugFileChecksums();
        DebugImage out{};
        EXPECT_EQ(CheckDebugFile(c.file.data(), c.file.size(), c.exe, c.byBuildId, c.crc, out), c.taken)
            << c.name;
        EXPECT_EQ(DebugFileChecksums() - before, c.checksums) << c.name;
        if (c.taken)
            EXPECT_TRUE(HasLineInfo(out)) << c.name;
    }
}

}  // namespace
