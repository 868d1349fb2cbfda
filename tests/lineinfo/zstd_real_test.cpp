// The Zstandard decoder on real inputs: debug sections compressed by the
// zstd command at several settings, in a temporary directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport.h"
#include "zstdframes.h"

namespace {

// Real inputs: debug sections (the program's own, and a larger set made from
// a test source), compressed by the zstd command in a temporary directory
// at each setting of the table.
struct Setting {
    const char* name;
    const char* options;
};

const Setting Settings[] = {
    {"level1", "-1"},
    {"level3", "-3"},
    {"level19", "-19"},
    {"ultra22", "--ultra -22"},
    {"long", "--long=27 -3"},
    {"fast", "--fast=5"},
    {"level3_nocheck", "-3 --no-check"},
    {"level19_nocheck", "-19 --no-check"},
    // Blocks of at most 1 KiB: later blocks reuse the tables before them.
    {"window1k", "-3 --zstd=wlog=10"},
    {"window1k_level19", "-19 --zstd=wlog=10"},
    // Through a pipe the content size is not known, so not given.
    {"piped", "-3 -c <"},
};

// "mixed" adds runs of zeros and of random bytes to the program's sections,
// for blocks of one repeated byte and blocks that do not compress.
const char* const Inputs[] = {"program", "sections", "mixed"};

std::string TempDir()
{
    std::string dir = (std::filesystem::temp_directory_path() / "tovrax-zstd-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        return "";
    return dir;
}

void WriteFile(const std::string& path, const Bytes& b)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

class ZstdReal : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Dir = TempDir();
        ASSERT_FALSE(Dir.empty());
        std::string script = "cp " + ShellQuote(LINEINFO_ZSTD_PROGRAM) + " " + ShellQuote(Dir + "/program") +
                             " && cp " + ShellQuote(LINEINFO_ZSTD_SECTIONS) + " " +
                             ShellQuote(Dir + "/sections") + " && cd " + ShellQuote(Dir) +
                             " && { cat program; head -c 300000 /dev/zero; head -c 150000 /dev/urandom;" +
                             " cat sections; printf 'abababababababab%.0s' $(seq 1 2000); } > mixed";
        for (const char* input : Inputs)
            for (const Setting& s : Settings)
                script +=
                    std::string(" && zstd -q -c ") + s.options + " " + input + " > " + input + "." + s.name;
        Made = RunCapture(script + " && : > empty && zstd -q -f empty -o empty.zst && echo done") == "done\n";
    }
    // Every case reads the inputs made above; without them it fails here,
    // not on a missing file.
    void SetUp() override { ASSERT_TRUE(Made) << "the zstd inputs were not made in " << Dir; }
    static void TearDownTestSuite() { std::filesystem::remove_all(Dir); }

    static Bytes File(const std::string& name) { return ReadWholeFile(Dir + "/" + name); }
    static std::string Dir;
    static bool Made;
};

std::string ZstdReal::Dir;
bool ZstdReal::Made = false;

TEST_F(ZstdReal, EverySettingDecodesExactlyAndOnlyToItsSize)
{
    for (const char* input : Inputs) {
        Bytes plain = File(input);
        ASSERT_GT(plain.size(), 1000u) << input;
        for (const Setting& s : Settings) {
            Bytes frame = File(std::string(input) + "." + s.name), out;
            ASSERT_FALSE(frame.empty()) << input << " " << s.name;
            EXPECT_TRUE(Decodes(frame, plain.size(), &out)) << input << " " << s.name;
            EXPECT_TRUE(out == plain) << input << " " << s.name;
            EXPECT_FALSE(Decodes(frame, plain.size() - 1)) << input << " " << s.name;
            EXPECT_FALSE(Decodes(frame, plain.size() + 1)) << input << " " << s.name;
        }
    }
}

// Frames one after another decode one after another into the same buffer,
// an empty frame and skippable frames among them.
TEST_F(ZstdReal, FramesInARow)
{
    Bytes a = File("program"), b = File("sections");
    Bytes skip = {0x5a, 0x2a, 0x4d, 0x18, 3, 0, 0, 0, 1, 2, 3};
    Bytes frames = Cat({File("program.level19"), File("empty.zst"), skip, File("sections.level1"),
                        File("program.piped"), File("sections.window1k")});
    Bytes expected = Cat({a, b, a, b}), out;
    EXPECT_TRUE(Decodes(frames, expected.size(), &out));
    EXPECT_TRUE(out == expected);
    EXPECT_FALSE(Decodes(frames, expected.size() - 1));
    Bytes empty = File("empty.zst");
    EXPECT_TRUE(Decodes(empty, 0));
    EXPECT_FALSE(Decodes(empty, 1));
}

// What the real frames hold, read from their block and section headers, so
// that the settings above are known to reach every path of the decoder.
struct Seen {
    int blockType[3] = {};
    int literalType[4] = {};
    int fourStreams = 0, oneStream = 0, fseWeights = 0, directWeights = 0;  // tree kinds of type 2
    int codeMode[4] = {};
    int checksum = 0, noContentSize = 0, sequences = 0;
};

void Survey(const Bytes& f, Seen& seen)
{
    size_t at = 4;
    uint8_t d = f[at++];
    seen.checksum += (d >> 2) & 1;
    seen.noContentSize += (d >> 6) == 0 && !(d & 0x20);
    static const int SizeBytes[4] = {0, 2, 4, 8};
    at += !(d & 0x20) + SizeBytes[d >> 6] + ((d >> 6) == 0 && (d & 0x20)) + (d & 3 ? 1 << ((d & 3) - 1) : 0);
    for (bool last = false; !last && at + 3 <= f.size();) {
        uint32_t h = f[at] | f[at + 1] << 8 | f[at + 2] << 16;
        last = h & 1;
        unsigned type = (h >> 1) & 3;
        size_t size = h >> 3, body = at + 3;
        at = body + (type == 1 ? 1 : size);
        if (type > 2)
            return;
        seen.blockType[type]++;
        if (type != 2)
            continue;
        uint8_t l = f[body];
        unsigned lt = l & 3, format = (l >> 2) & 3;
        seen.literalType[lt]++;
        size_t litSize;
        if (lt < 2) {
            size_t head = format & 1 ? format == 1 ? 2 : 3 : 1;
            size_t n = format & 1 ? (l >> 4) | f[body + 1] << 4 | (head == 3 ? f[body + 2] << 12 : 0) : l >> 3;
            litSize = head + (lt == 0 ? n : 1);
        } else {
            static const int Head[4] = {3, 3, 4, 5}, Bits[4] = {10, 10, 14, 18};
            uint64_t v = 0;
            for (int i = 0; i < Head[format]; i++)
                v |= uint64_t{f[body + i]} << (8 * i);
            litSize = Head[format] + ((v >> (4 + Bits[format])) & ((1u << Bits[format]) - 1));
            (format ? seen.fourStreams : seen.oneStream)++;
            if (lt == 2)
                (f[body + Head[format]] < 128 ? seen.fseWeights : seen.directWeights)++;
        }
        size_t s = body + litSize;
        if (f[s] == 0)
            continue;
        seen.sequences++;
        size_t modes = s + (f[s] < 128 ? 1 : f[s] < 255 ? 2 : 3);
        for (int shift = 2; shift <= 6; shift += 2)
            seen.codeMode[(f[modes] >> shift) & 3]++;
    }
}

TEST_F(ZstdReal, SettingsReachEveryPath)
{
    Seen seen;
    for (const char* input : Inputs)
        for (const Setting& s : Settings)
            Survey(File(std::string(input) + "." + s.name), seen);
    for (int k = 0; k < 3; k++)
        EXPECT_GT(seen.blockType[k], 0) << "block type " << k;
    // Repeated-byte literals, repeated-symbol code tables and directly given
    // Huffman weights the command does not make of these inputs: the
    // hand-made frames above have them.
    for (int k : {0, 2, 3})
        EXPECT_GT(seen.literalType[k], 0) << "literals type " << k;
    for (int k : {0, 2, 3})
        EXPECT_GT(seen.codeMode[k], 0) << "code mode " << k;
    EXPECT_GT(seen.fourStreams, 0);
    EXPECT_GT(seen.oneStream, 0);
    EXPECT_GT(seen.fseWeights, 0);
    EXPECT_GT(seen.checksum, 0);
    EXPECT_GT(seen.noContentSize, 0);
}

// Any one bit changed in a real frame is refused, or decodes to the same
// bytes (the frame header's unused bit, padding after a table description).
TEST_F(ZstdReal, EveryChangedBitIsCaught)
{
    Bytes plain = File("program"), frame = File("program.level19"), out;
    ASSERT_GT(frame.size(), 100u);
    size_t accepted = 0;
    for (size_t i = 0; i < frame.size(); i++) {
        for (int bit = 0; bit < 8; bit++) {
            Bytes changed = frame;
            changed[i] ^= static_cast<uint8_t>(1 << bit);
            if (Decodes(changed, plain.size(), &out)) {
                accepted++;
                EXPECT_TRUE(out == plain) << "byte " << i << " bit " << bit;
            }
        }
    }
    EXPECT_LT(accepted, frame.size() * 8 / 100);
}

// Cut short anywhere, a frame is refused.
TEST_F(ZstdReal, EveryTruncationIsRefused)
{
    for (const char* name : {"program.level19", "program.level3_nocheck", "sections.window1k"}) {
        Bytes frame = File(name);
        ASSERT_GT(frame.size(), 100u) << name;
        size_t size = File(std::string(name).substr(0, std::string(name).find('.'))).size();
        size_t step = frame.size() / 200 + 1;
        for (size_t n = 0; n < frame.size(); n += n < 16 ? 1 : step) {
            Bytes cut(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_FALSE(Decodes(cut, size)) << name << " cut to " << n;
        }
        Bytes cut(frame.begin(), frame.end() - 1);
        EXPECT_FALSE(Decodes(cut, size)) << name << " without its last byte";
    }
}

// The content checksum over every tail length of the hash (32-byte stripes,
// then 8-, 4- and 1-byte steps): frames of 0 to 70 bytes, each with its
// checksum, decode; with the checksum changed, they are refused.
TEST_F(ZstdReal, ChecksumOfEveryLength)
{
    std::string script = "cd " + ShellQuote(Dir);
    for (int n = 0; n <= 70; n++)
        script +=
            " && head -c " + std::to_string(n) + " sections | zstd -q -c --check > short" + std::to_string(n);
    RunCapture(script);
    Bytes plain = File("sections");
    for (size_t n = 0; n <= 70; n++) {
        Bytes frame = File("short" + std::to_string(n)), out;
        ASSERT_GT(frame.size(), 4u);
        EXPECT_TRUE(Decodes(frame, n, &out)) << n;
        EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.begin())) << n;
        frame[frame.size() - 1 - n % 4] ^= 0x10;
        EXPECT_FALSE(Decodes(frame, n)) << n;
    }
}

}  // namespace
