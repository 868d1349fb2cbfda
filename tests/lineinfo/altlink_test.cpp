// Where an image names the file its shared entries were moved to: each
// check of .gnu_debugaltlink and .debug_sup, and the places the file is
// looked for.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "lineinfo/debugfile/altlink.h"

namespace {

// Hand-written section bytes go through ReadAltLink, and the test checks the refusal it returns
// and, where it accepts them, the path and the build ID's size. The case's flag chooses which of
// two spans in a zeroed DebugImage receives the bytes, so the other section counts as absent. A
// second test skips the parsing: it fills an AltLink by hand and checks the two candidate paths
// that AltFilePlaces lists, in order.
struct LinkCase {
    const char* name;
    bool sup;  // the bytes are .debug_sup's, else .gnu_debugaltlink's
    std::string bytes;
    AltRefusal why;
    const char* path;  // when read
    size_t idSize;
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class AltLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(AltLinkTest, ReadsOrSaysWhy)
{
    const LinkCase& c = GetParam();
    DebugImage d{};
    // The span borrows the parameter's string, and its size is the string's own count, so zeros
    // inside the bytes are kept.
    ByteSpan s{reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()};
    (c.sup ? d.sup : d.altlink) = s;
    AltLink link{};
    ASSERT_EQ(ReadAltLink(d, link), c.why);
    // A refused case has no path or ID to compare; its "" and 0 are fillers.
    if (c.why != AltRefusal::None)
        return;
    EXPECT_EQ(std::string(link.path, link.pathlen), c.path);
    EXPECT_EQ(link.buildId.size, c.idSize);
}

using namespace std::string_literals;
// The s suffix keeps embedded zeros: "common\0\x01\x02\x03"s is 10 bytes, a 6-byte path, its zero
// and a 3-byte ID. The .debug_sup cases start with a two-byte version and a flag byte, and a
// length precedes the ID, so \x04\x01 claims four bytes where one is left.
INSTANTIATE_TEST_SUITE_P(
    Checks, AltLinkTest,
    ::testing::Values(
        LinkCase{"AltLink", false, "common\0\x01\x02\x03"s, AltRefusal::None, "common", 3},
        LinkCase{"NoSection", false, "", AltRefusal::NoLink, "", 0},
        LinkCase{"PathUnended", false, "common", AltRefusal::PathUnended, "", 0},
        LinkCase{"NoBuildIdAfterThePath", false, "common\0"s, AltRefusal::NoBuildId, "", 0},
        LinkCase{"Sup", true, "\x05\x00\x00/x/common\0\x02\xaa\xbb"s, AltRefusal::None, "/x/common", 2},
        LinkCase{"SupCutBeforeItsFlag", true, "\x05\x00"s, AltRefusal::SupCut, "", 0},
        LinkCase{"SupVersion", true, "\x04\x00\x00x\0\x01\x01"s, AltRefusal::SupVersion, "", 0},
        LinkCase{"SupIsTheSharedFile", true, "\x05\x00\x01x\0\x01\x01"s, AltRefusal::SupIsSupplementary, "", 0},
        LinkCase{"SupPathUnended", true, "\x05\x00\x00x"s, AltRefusal::PathUnended, "", 0},
        LinkCase{"SupBuildIdPastTheEnd", true, "\x05\x00\x00x\0\x04\x01"s, AltRefusal::SupCut, "", 0},
        LinkCase{"SupEmptyBuildId", true, "\x05\x00\x00x\0\x00"s, AltRefusal::NoBuildId, "", 0}),
    [](const ::testing::TestParamInfo<LinkCase>& i) { return std::string(i.param.name); });

// The path as written (joined to the naming file's directory when
// relative), then by the build ID under the debug root.
TEST(AltFilePlaces, AsWrittenThenByBuildId)
{
    const uint8_t id[] = {0xab, 0xcd, 0xef};
    const struct {
        const char* path;
        const char* first;
    } cases[] = {{"common", "/pkg/bin/common"},
                 {"/usr/lib/debug/.dwz/x", "/usr/lib/debug/.dwz/x"},
                 {"../share/c", "/pkg/bin/../share/c"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        AltLink link{c.path, std::string(c.path).size(), ByteSpan{id, sizeof id}};
        DebugPlaces places;
        // 9 is the length of "/pkg/bin/", its closing slash included.
        AltFilePlaces("/pkg/bin/", 9, link, "/root", places);
        ASSERT_EQ(places.count, 2);
        EXPECT_STREQ(places.place[0].path, c.first);
        // The first ID byte names the directory and the rest the file: ab, then cdef.
        EXPECT_STREQ(places.place[1].path, "/root/usr/lib/debug/.build-id/ab/cdef.debug");
    }
}

}  // namespace
