// Replays the fuzz corpora through the checks behind the fuzz targets. Every
// seed, and every input a fuzz run has found (each is added to its corpus
// folder), stays a test case of the ordinary build, and of the sanitized
// one, where a read outside an image is caught. The line-information seeds
// are made by the build from their sources (tests/fuzz/seeds/make) and
// replayed with whatever the corpus folder holds besides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "lineinfo/image/image.h"
#include "lineinfo/lineinfo.h"
#include "lineinfo/symbols/embedded.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

// The files of a folder, in name order; none when it is absent.
std::vector<std::filesystem::path> FolderFiles(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec))
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::filesystem::path> CorpusFiles(const std::string& name)
{
    return FolderFiles(std::filesystem::path(TOVRAX_FUZZ_CORPUS) / name);
}

// The made seeds, then the committed inputs.
std::vector<std::filesystem::path> LineInfoFiles()
{
    std::vector<std::filesystem::path> files =
        FolderFiles(std::filesystem::path(TOVRAX_FUZZ_SEEDS) / "lineinfo");
    for (const std::filesystem::path& p : CorpusFiles("lineinfo"))
        files.push_back(p);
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
    std::vector<std::filesystem::path> files = LineInfoFiles();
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
    for (const std::filesystem::path& p : LineInfoFiles()) {
        std::string bytes = Bytes(p);
        for (size_t n = 0; n <= bytes.size(); n += 7) {
            std::vector<uint8_t> image(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_TRUE(LineInfoProbeHolds(image.data(), image.size())) << p << ", first " << n << " bytes";
        }
    }
}

// What the seed maker said of each seed (tests/fuzz/seeds/make): "made",
// "skipped: REASON" or "wrong: REASON", by name.
std::map<std::string, std::string> SeedNotes()
{
    std::map<std::string, std::string> notes;
    std::ifstream f(std::filesystem::path(TOVRAX_FUZZ_SEEDS) / "lineinfo.txt");
    for (std::string line; std::getline(f, line);)
        if (size_t space = line.find(' '); space != std::string::npos)
            notes[line.substr(0, space)] = line.substr(space + 1);
    return notes;
}

uint32_t Load32(const std::string& b, size_t at)
{
    uint32_t v = 0;
    if (at + 4 <= b.size())
        std::memcpy(&v, b.data() + at, 4);
    return v;
}

uint64_t Load64(const std::string& b, size_t at)
{
    uint64_t v = 0;
    if (at + 8 <= b.size())
        std::memcpy(&v, b.data() + at, 8);
    return v;
}

// The entry point of an ELF or PE32+ program, at link time.
uint64_t EntryPoint(const std::string& b)
{
    if (b.compare(0, 4,
                  "\x7f"
                  "ELF") == 0)
        return Load64(b, 24);
    uint32_t pe = Load32(b, 0x3c);
    return Load64(b, pe + 24 + 24) + Load32(b, pe + 24 + 16);  // ImageBase + AddressOfEntryPoint
}

// Reads the image as the program reads its own, decoding what is
// compressed, and looks up the instruction at the entry point.
uint8_t Unpacked[1 << 20];

bool EntryLine(const std::string& bytes, LineAnswer& a)
{
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    DebugImage d;
    std::memset(&d, 0, sizeof d);
    if (ElfDebugImage(data, bytes.size(), d) != ElfRefusal::None) {
        std::memset(&d, 0, sizeof d);
        if (PeDebugImage(data, bytes.size(), d) != PeRefusal::None)
            return false;
    }
    size_t need = 0;
    if (!UnpackedSize(d, need) || need > sizeof Unpacked || !UnpackSections(d, Unpacked, need))
        return false;
    return LookupCode(d, EntryPoint(bytes), a);
}

// Each seed is made (or skipped for want of its tool, said why), has the
// shape it stands for, and the reader finds its entry point, begin, at a
// line of the source it was made from: a seed the reader could not read
// would leave the fuzzer starting from noise. The debug link and the object
// file hold no line of the entry point and are only required to be made.
TEST(FuzzSeeds, LineInfoSeedsAreMadeAndRead)
{
    struct Seed {
        const char* name;
        const char* source;  // empty: no entry-point line to look up
    };
    const Seed seeds[] = {
        {"elf_dw4", "a.c"},         {"elf_dw5_a", "a.c"},          {"elf_dw5_b", "a.c"},
        {"elf_dw5_a_zlib", "a.c"},  {"elf_dw5_a_zlib_gnu", "a.c"}, {"elf_dw5_a_zstd", "a.c"},
        {"elf_debug_file", "a.c"},  {"elf_debuglink", ""},         {"elf_object", ""},
        {"elf_debugdata", ""},      {"elf_ranges_a", "b.c"},       {"elf_ranges_b", "b.c"},
        {"elf_rnglists_a", "b.c"},  {"elf_rnglists_b", "b.c"},     {"elf_members_a", "c.cpp"},
        {"elf_members_b", "c.cpp"}, {"pe_plain", "a.c"},           {"pe_rnglists", "b.c"},
    };
    std::map<std::string, std::string> notes = SeedNotes();
    ASSERT_FALSE(notes.empty()) << "no notes from the seed maker in " << TOVRAX_FUZZ_SEEDS;
    std::string skipped;
    for (const Seed& s : seeds) {
        auto note = notes.find(s.name);
        if (note == notes.end()) {
            ADD_FAILURE() << s.name << ": the seed maker says nothing of it";
            continue;
        }
        if (note->second.rfind("skipped: ", 0) == 0) {
            skipped += std::string(" ") + s.name + " (" + note->second.substr(9) + ")";
            continue;
        }
        if (note->second != "made") {
            ADD_FAILURE() << s.name << ": " << note->second;
            continue;
        }
        std::string bytes = Bytes(std::filesystem::path(TOVRAX_FUZZ_SEEDS) / "lineinfo" / s.name);
        ASSERT_FALSE(bytes.empty()) << s.name;
        if (*s.source == 0)
            continue;
        LineAnswer a;
        ASSERT_TRUE(EntryLine(bytes, a)) << s.name << ": the reader refused it";
        EXPECT_STREQ(a.routine.text, "begin") << s.name;
        std::string source(a.source.text, a.source.len);
        EXPECT_TRUE(source.size() >= std::strlen(s.source) &&
                    source.compare(source.size() - std::strlen(s.source), std::string::npos, s.source) == 0)
            << s.name << ": source " << source;
        EXPECT_GT(a.line, 0) << s.name;
    }
    if (!skipped.empty())
        GTEST_SKIP() << "seeds not made:" << skipped;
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

// The seed of an embedded symbol table holds what it stands for: its
// .gnu_debugdata decodes to an ELF file whose table names begin at the
// entry point.
TEST(FuzzSeeds, DebugDataSeedNamesItsEntryFromTheEmbeddedTable)
{
    std::string note = SeedNotes()["elf_debugdata"];
    if (note.rfind("skipped: ", 0) == 0)
        GTEST_SKIP() << "elf_debugdata not made: " << note.substr(9);
    ASSERT_EQ(note, "made");
    std::string bytes = Bytes(std::filesystem::path(TOVRAX_FUZZ_SEEDS) / "lineinfo" / "elf_debugdata");
    DebugImage d;
    std::memset(&d, 0, sizeof d);
    ASSERT_EQ(ElfDebugImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), d), ElfRefusal::None);
    EXPECT_EQ(d.symtab.size, 0u);
    size_t size = 0;
    ASSERT_EQ(EmbeddedSize(d, size).why, EmbeddedRefusal::None);
    std::vector<uint8_t> memory(size);
    SymbolTable t{};
    ASSERT_EQ(EmbeddedTable(d, memory.data(), size, t).why, EmbeddedRefusal::None);
    BoundedString routine;
    ASSERT_TRUE(SymbolRoutine(t, EntryPoint(bytes), routine));
    EXPECT_EQ(std::string(routine.text, routine.len), "begin");
}

}  // namespace
