// Where a stripped program's debug file is found: the places in the order
// of the search, by build ID and then by the debug link, and the checks that
// refuse a file found at one.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <unistd.h>

#include "lineinfo/image/image.h"
#include "lineinfo/workcounts.h"
#include "runtime/lineinfounit.h"
#include "tests/lineinfounit/lookup.h"
#include "tests/support/childcheck.h"
#include "tests/support/files.h"

namespace {

// The places looked at, in order of the search.
enum Place { BuildIdLocal, BuildIdSystem, Beside, DotDebug, SystemDirectory, PlaceCount };
// What lies at a place: nothing, the debug file, one whose build ID (and
// with it the checksum) differs, one with the program's build ID whose
// checksum differs, or a file of the same size that is no image at all (its
// size is no proof of its content: it is not checksummed). A file of
// another build ID is another program's: not checksummed either.
enum Holds { None, Good, OtherId, OtherBytes, NotImage };

struct SearchCase {
    const char* name;
    Holds at[PlaceCount];
    bool named;
    uint32_t checksums;  // link checksums computed
};

void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string HexOf(const ByteSpan& b)
{
    std::string s;
    for (size_t i = 0; i < b.size; i++)
        s += "0123456789abcdef"[b.data[i] >> 4], s += "0123456789abcdef"[b.data[i] & 15];
    return s;
}

class DebugFileSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(DebugFileSearch, FollowsTheOrderAndTheChecks)
{
    const SearchCase& c = GetParam();
    SplitCopy split;
    std::string good = ReadFile(split.debug);
    DebugImage image{};
    ASSERT_EQ(ElfDebugImage(reinterpret_cast<const uint8_t*>(good.data()), good.size(), image),
              ElfRefusal::None);
    ASSERT_GE(image.buildId.size, 2u) << "the program has no build ID";
    std::string id = HexOf(image.buildId);
    std::string other = good;
    other[static_cast<size_t>(image.buildId.data - reinterpret_cast<const uint8_t*>(good.data()))] ^= 1;
    std::string otherBytes = good;
    otherBytes[good.size() / 2] ^= 1;
    std::string junk = good;
    junk[0] = 0;
    TempDir t;
    std::string bin = t.path + "/bin/", root = t.path + "/root";
    std::string name = id.substr(0, 2) + "/" + id.substr(2) + ".debug";
    std::string places[PlaceCount] = {
        t.path + "/lib/debug/.build-id/" + name, root + "/usr/lib/debug/.build-id/" + name,
        bin + "tovrax.debug", bin + ".debug/tovrax.debug", root + "/usr/lib/debug" + bin + "tovrax.debug"};
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(split.program, bin + "tovrax");
    for (int p = 0; p < PlaceCount; p++) {
        if (c.at[p] == None)
            continue;
        std::filesystem::create_directories(std::filesystem::path(places[p]).parent_path());
        const Holds h = c.at[p];
        WriteFile(places[p], h == Good ? good : h == OtherId ? other : h == OtherBytes ? otherBytes : junk);
    }
    uint64_t start = 0, size = 0;
    MainProgram(start, size);
    std::string program = bin + "tovrax";
    CheckedRun r = RunCheckedInChild([&] {
        StartLineInfo(program.c_str());
        LineInfoTestSeams.debugRoot = root.c_str();
        bool named = Named(start + 1);
        CHILD_CHECK(named == c.named, c.named ? "the search finds no debug file that names main"
                                              : "the search takes a debug file it should refuse");
        CHILD_CHECK(DebugFileChecksums() == c.checksums,
                    "link checksums computed: " + std::to_string(DebugFileChecksums()) + ", not " +
                        std::to_string(c.checksums));
        _exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.failed;
}

INSTANTIATE_TEST_SUITE_P(
    Places, DebugFileSearch,
    ::testing::Values(
        SearchCase{"build_id_beside_lib_debug", {Good, None, None, None, None}, true, 0},
        SearchCase{"build_id_under_usr_lib_debug", {OtherId, Good, None, None, None}, true, 0},
        SearchCase{"build_id_before_the_link", {Good, None, Good, None, None}, true, 0},
        SearchCase{"other_build_ids_then_the_link", {OtherId, OtherId, Good, None, None}, true, 1},
        SearchCase{"link_in_dot_debug", {None, None, OtherBytes, Good, None}, true, 2},
        SearchCase{"link_under_usr_lib_debug", {None, None, OtherBytes, None, Good}, true, 2},
        SearchCase{"other_build_id_alone_is_rejected", {OtherId, OtherId, None, None, None}, false, 0},
        SearchCase{
            "other_checksum_alone_is_rejected", {None, None, OtherBytes, OtherBytes, OtherBytes}, false, 3},
        SearchCase{"other_build_id_under_the_link_name_is_not_checksummed",
                   {None, None, OtherId, OtherId, OtherId},
                   false,
                   0},
        SearchCase{
            "other_build_id_beside_then_the_link_in_dot_debug", {None, None, OtherId, Good, None}, true, 1},
        SearchCase{"no_image_under_the_link_name_is_not_checksummed",
                   {None, None, NotImage, NotImage, NotImage},
                   false,
                   0},
        SearchCase{
            "no_image_beside_then_the_link_in_dot_debug", {NotImage, NotImage, NotImage, Good, None}, true, 1}),
    [](const ::testing::TestParamInfo<SearchCase>& i) { return std::string(i.param.name); });

}  // namespace
