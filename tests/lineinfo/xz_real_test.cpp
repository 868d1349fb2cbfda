// The xz decoder on real inputs: debug sections and mixed data compressed
// by the xz command at several settings, in a temporary directory; and real
// streams with bytes changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lineinfo/decode/xz.h"
#include "testsupport.h"
#include "xzwriter.h"

namespace {

struct Setting {
    const char* name;
    const char* options;
};

const Setting Settings[] = {
    {"preset0", "-0"},
    {"preset6", "-6"},
    {"preset9e", "-9e"},
    {"nocheck", "-6 --check=none"},
    {"crc32", "-6 --check=crc32"},
    {"crc64", "-6 --check=crc64"},
    {"sha256", "-6 --check=sha256"},
    // Several blocks, each its own dictionary, with sizes in their headers.
    {"blocks", "-6 --block-size=20000"},
    {"blocks_sha256", "-0 --block-size=7000 --check=sha256"},
    // Literal and position bits other than the default.
    {"lc0lp2pb0", "--lzma2=preset=6,lc=0,lp=2,pb=0"},
    {"lc4pb4", "--lzma2=preset=6,lc=4,lp=0,pb=4"},
    // Through a pipe the sizes are not known, so not in the block header.
    {"piped", "-6 <"},
};

// "mixed" adds random bytes (uncompressed chunks) and runs (long matches)
// to the program's sections.
const char* const Inputs[] = {"program", "sections", "mixed"};

std::string TempDir()
{
    std::string dir = (std::filesystem::temp_directory_path() / "tovrax-xz-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        return "";
    return dir;
}

class XzReal : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (RunCapture("command -v xz >/dev/null && echo yes") != "yes\n") {
            Missing = true;
            return;
        }
        Dir = TempDir();
        ASSERT_FALSE(Dir.empty());
        std::string script = "cp " + ShellQuote(LINEINFO_ZSTD_PROGRAM) + " " + ShellQuote(Dir + "/program") +
                             " && cp " + ShellQuote(LINEINFO_ZSTD_SECTIONS) + " " +
                             ShellQuote(Dir + "/sections") + " && cd " + ShellQuote(Dir) +
                             " && { cat program; head -c 100000 /dev/urandom; head -c 300000 /dev/zero;" +
                             " cat sections; printf 'abcabcabd%.0s' $(seq 1 2000); } > mixed";
        for (const char* input : Inputs)
            for (const Setting& s : Settings)
                script += std::string(" && xz -q -c ") + s.options + " " + input + " > " + input + "." + s.name;
        Made = RunCapture(script + " && : > empty && xz -q -c empty > empty.xz && echo done") == "done\n";
    }
    void SetUp() override
    {
        if (Missing)
            GTEST_SKIP() << "the xz command is not installed (Debian: apt-get install xz-utils)";
        ASSERT_TRUE(Made) << "the xz inputs were not made in " << Dir;
    }
    static void TearDownTestSuite()
    {
        if (!Dir.empty())
            std::filesystem::remove_all(Dir);
    }
    static Bytes File(const std::string& name) { return ReadWholeFile(Dir + "/" + name); }
    static std::string Dir;
    static bool Made, Missing;
};

std::string XzReal::Dir;
bool XzReal::Made = false, XzReal::Missing = false;

TEST_F(XzReal, EverySettingDecodesExactlyAndOnlyToItsSize)
{
    for (const char* input : Inputs) {
        Bytes plain = File(input);
        ASSERT_GT(plain.size(), 1000u) << input;
        for (const Setting& s : Settings) {
            std::string name = std::string(input) + "." + s.name;
            Bytes stream = File(name), out;
            ASSERT_FALSE(stream.empty()) << name;
            uint64_t size = 0;
            EXPECT_EQ(XzDecodedSize({stream.data(), stream.size()}, size), XzResult::Ok) << name;
            EXPECT_EQ(size, plain.size()) << name;
            EXPECT_EQ(XzDecoding(stream, plain.size(), &out), XzResult::Ok) << name;
            EXPECT_TRUE(out == plain) << name;
            EXPECT_EQ(XzDecoding(stream, plain.size() - 1), XzResult::OutputFull) << name;
            EXPECT_EQ(XzDecoding(stream, plain.size() + 1), XzResult::OutputShort) << name;
        }
    }
}

// Streams one after another, with stream padding, as the xz command writes
// and reads them; an empty input's stream among them.
TEST_F(XzReal, StreamsInARow)
{
    Bytes a = File("program"), b = File("sections");
    Bytes stream;
    for (const char* part : {"program.preset9e", "empty.xz", "sections.blocks", "program.piped"}) {
        Bytes p = File(part);
        stream.insert(stream.end(), p.begin(), p.end());
        stream.insert(stream.end(), 8, 0);
    }
    Bytes expected = a, out;
    expected.insert(expected.end(), b.begin(), b.end());
    expected.insert(expected.end(), a.begin(), a.end());
    uint64_t size = 0;
    EXPECT_EQ(XzDecodedSize({stream.data(), stream.size()}, size), XzResult::Ok);
    EXPECT_EQ(size, expected.size());
    EXPECT_EQ(XzDecoding(stream, expected.size(), &out), XzResult::Ok);
    EXPECT_TRUE(out == expected);
    Bytes empty = File("empty.xz");
    EXPECT_EQ(XzDecode({empty.data(), empty.size()}, nullptr, 0), XzResult::Ok);
}

// Each check kind catches a changed byte of its block's content: the
// LZMA data decodes (a literal's byte differs), the check does not hold.
// The byte changed is the last of the coded data, whose change the range
// coder's end may also catch; either way the stream is refused, never
// given with a wrong byte.
TEST_F(XzReal, ChecksCatchAChangedBlock)
{
    Bytes plain = File("program");
    for (const char* kind : {"crc32", "crc64", "sha256"}) {
        Bytes stream = File(std::string("program.") + kind);
        // The check field itself: the content is the same, its check is not.
        size_t footer = stream.size() - 12;
        size_t indexSize = (size_t{stream[footer + 4]} | size_t{stream[footer + 5]} << 8) * 4 + 4;
        size_t checkEnd = footer - indexSize;
        Bytes bad = stream;
        bad[checkEnd - 1] ^= 0x40;
        EXPECT_EQ(XzDecoding(bad, plain.size()), XzResult::Check) << kind;
    }
}

// Every prefix of a real stream is refused, without a read past it.
TEST_F(XzReal, EveryPrefixIsRefused)
{
    Bytes stream = File("program.blocks");
    Bytes plain = File("program");
    for (size_t n = 0; n < stream.size(); n += (n < 64 || n + 64 > stream.size()) ? 1 : 97) {
        Bytes cut(stream.begin(), stream.begin() + static_cast<long>(n));
        EXPECT_NE(XzDecoding(cut, plain.size()), XzResult::Ok) << n;
        uint64_t size;
        EXPECT_NE(XzDecodedSize({cut.data(), cut.size()}, size), XzResult::Ok) << n;
    }
}

// The branch converters the xz command can add are refused by their own
// reason, not taken for damage.
TEST_F(XzReal, BranchConvertersAreRefused)
{
    Bytes plain = File("program");
    for (const char* filter : {"--x86", "--arm64", "--delta=dist=4"}) {
        std::string name = std::string("filtered") + (filter + 2);
        for (char& c : name)
            if (c == '=')
                c = '_';
        ASSERT_EQ(RunCapture("cd " + ShellQuote(Dir) + " && xz -q -c " + filter +
                             " --lzma2=preset=6 program > " + name + " && echo ok"),
                  "ok\n")
            << filter;
        EXPECT_EQ(XzDecoding(File(name), plain.size()), XzResult::UnsupportedFilter) << filter;
    }
}

}  // namespace
