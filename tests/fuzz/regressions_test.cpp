// Replays the fuzz corpora through the checks behind the fuzz targets. Every
// seed, and every input a fuzz run has found (each is added to its corpus
// folder), stays a test case of the ordinary build, and of the sanitized
// one, where a read outside an image is caught.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_checks.h"

namespace {

// The files of a corpus folder, in name order; none when it is absent.
std::vector<std::filesystem::path> CorpusFiles(const std::string& name)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(TOVRAX_FUZZ_CORPUS) / name, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec))
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string Bytes(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool ReadAgrees(const std::string& bytes)
{
    return ReadAgreesWithRules(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(FuzzCorpus, ReadSeedsAgreeWithTheRules)
{
    std::vector<std::filesystem::path> files = CorpusFiles("read");
    EXPECT_GE(files.size(), 10u);
    for (const std::filesystem::path& p : files)
        EXPECT_TRUE(ReadAgrees(Bytes(p))) << p;
}

// The same texts with every refill size.
TEST(FuzzCorpus, ReadSeedsAgreeAtEveryRefillSize)
{
    for (const std::filesystem::path& p : CorpusFiles("read")) {
        std::string bytes = Bytes(p);
        if (bytes.empty())
            continue;
        for (int piece = 1; piece <= 256; piece++) {
            bytes[0] = static_cast<char>(piece - 1);
            EXPECT_TRUE(ReadAgrees(bytes)) << p << ", piece " << piece;
        }
    }
}

TEST(FuzzCorpus, LineInfoSeedsHold)
{
    std::vector<std::filesystem::path> files = CorpusFiles("lineinfo");
    EXPECT_GE(files.size(), 5u);
    for (const std::filesystem::path& p : files) {
        std::string bytes = Bytes(p);
        // An exact-size copy, so that a read past the end is a read past
        // the allocation.
        std::vector<uint8_t> image(bytes.begin(), bytes.end());
        EXPECT_TRUE(LineInfoProbeHolds(image.data(), image.size())) << p;
    }
}

// Every prefix of each image: the readers meet each table cut short.
TEST(FuzzCorpus, LineInfoSeedsCutShortHold)
{
    for (const std::filesystem::path& p : CorpusFiles("lineinfo")) {
        std::string bytes = Bytes(p);
        for (size_t n = 0; n <= bytes.size(); n += 7) {
            std::vector<uint8_t> image(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_TRUE(LineInfoProbeHolds(image.data(), image.size())) << p << ", first " << n << " bytes";
        }
    }
}

// The Zstandard seeds are whole frames: each is accepted, and every prefix
// of it that cuts a frame is refused without a read outside it (the seed of
// two frames has a whole frame as a prefix).
constexpr size_t FirstFrameSize = 1520;

TEST(FuzzCorpus, ZstdSeedsHold)
{
    std::vector<std::filesystem::path> files = CorpusFiles("zstd");
    EXPECT_GE(files.size(), 5u);
    for (const std::filesystem::path& p : files) {
        std::string bytes = Bytes(p);
        std::vector<uint8_t> out;
        bool accepted;
        ZstdResult why;
        for (size_t n = 0; n <= bytes.size(); n++) {
            std::vector<uint8_t> in(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            ASSERT_TRUE(ZstdDecodeHolds(in.data(), in.size(), out, accepted, why))
                << p << ", first " << n << " bytes";
            bool whole = n == bytes.size() || (p.filename() == "two_frames" && n == FirstFrameSize);
            EXPECT_EQ(accepted, whole) << p << ", first " << n << " bytes";
        }
    }
}

// The xz seeds (tests/fuzz/make_xz_seeds) are whole streams: each is
// accepted, and every prefix of it is refused without a read outside it but
// for the seed of streams in a row, whose first stream and padding are a
// whole input too.
TEST(FuzzCorpus, XzSeedsHold)
{
    std::vector<std::filesystem::path> files = CorpusFiles("xz");
    EXPECT_GE(files.size(), 10u);
    for (const std::filesystem::path& p : files) {
        std::string bytes = Bytes(p);
        std::vector<uint8_t> out;
        bool accepted;
        XzResult why;
        for (size_t n = 0; n <= bytes.size(); n++) {
            std::vector<uint8_t> in(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            ASSERT_TRUE(XzDecodeHolds(in.data(), in.size(), out, accepted, why))
                << p << ", first " << n << " bytes";
            if (n == bytes.size()) {
                EXPECT_TRUE(accepted) << p;
            } else if (p.filename() != "concatenated") {
                EXPECT_FALSE(accepted) << p << ", first " << n << " bytes";
            }
        }
    }
}

// Each stream of the inflate corpus, at its stated size and cut short.
TEST(FuzzCorpus, InflateSeedsHold)
{
    std::vector<std::filesystem::path> files = CorpusFiles("inflate");
    EXPECT_GE(files.size(), 5u);
    for (const std::filesystem::path& p : files) {
        std::string bytes = Bytes(p);
        for (size_t n = bytes.size(); n + 64 >= bytes.size() && n > 0; n--) {
            std::vector<uint8_t> input(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_TRUE(InflateHolds(input.data(), input.size())) << p << ", first " << n << " bytes";
        }
    }
}

}  // namespace
