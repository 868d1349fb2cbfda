// Report lines from line information: the formatter's cases, the failure
// paths of a lookup, and an independent oracle for the lookup itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "lineinfo/debugfile/debugfile.h"
#include "lineinfo/lineinfo.h"
#include "lineinfo/workcounts.h"
#include "runtime/inoutres.h"
#include "runtime/lineinfounit.h"
#include "runtime/linesources.h"
#include "runtime/runerror.h"
#include "tests/support/bounded.h"
#include "tests/support/process.h"
#include "tests/support/runtime.h"
#include "tests/support/tools.h"
#include "textio/os.h"

namespace {

TEST(FormatLine, Cases)
{
    struct Case {
        const char* name;
        std::string routine, source;
        int32_t line;
        std::string expected;
    } cases[] = {
        {"everything known", "main", "solver/main.cpp", 28, "  main,  line 28 of solver/main.cpp"},
        {"routine without source", "main", "", 28, "  main"},
        {"source with line 0", "main", "solver/main.cpp", 0, "  main,  of solver/main.cpp"},
        {"source without routine", "", "a.cpp", 5, " line 5 of a.cpp"},
        {"source alone", "", "a.cpp", 0, " of a.cpp"},
        {"outside every routine", "", "", 0, ""},
        {"long names are cut at 255", std::string(254, 'r'), std::string(254, 's'), 7,
         ("  " + std::string(254, 'r') + ",  line 7 of " + std::string(254, 's')).substr(0, 255 - 19)},
    };
    for (const Case& c : cases) {
        BoundedString line =
            FormatLine(reinterpret_cast<void*>(0x4011A0), Bounded(c.routine), Bounded(c.source), c.line);
        EXPECT_EQ(Str(line), "  $00000000004011A0" + c.expected) << c.name;
    }
}

// The ForgedStack page holds three frames returning to 0xF0, 0xF1, 0xF2.
Frame* ForgedChain(ForgedStack& s)
{
    *s.At(0) = {s.At(64), 0xF0};
    *s.At(64) = {s.At(128), 0xF1};
    *s.At(128) = {nullptr, 0xF2};
    return s.At(0);
}

void StartLineInfo(const char* lineInfoFile)
{
    StartRunTime();
    LineInfoInit();
    LineInfoTestSeams.file = lineInfoFile;
}

const std::string ProgramFile = TOVRAX_DEFAULT_PROGRAM;

TEST(GetLineInfo, SourceThatCannotBeOpenedGivesPlainLinesForGood)
{
    RunResult r = RunInChild([] {
        StartLineInfo("/nonexistent/tovrax");
        BoundedString routine, source;
        int32_t line;
        if (GetLineInfo(reinterpret_cast<void*>(0x10), routine, source, line) || routine.len || source.len ||
            line)
            _exit(1);
        ForgedStack s;
        HandleErrorAddrFrame(106, reinterpret_cast<void*>(0x50), ForgedChain(s));
    });
    EXPECT_EQ(r.status, 106);
    EXPECT_EQ(Lines(r), (std::vector<std::string>{Header(106, 0x50), Plain(0x50), Plain(0xF0), Plain(0xF1),
                                                  Plain(0xF2), ""}));
}

// Opened but holding no line information: unusable, even once a good file
// would be at hand.
TEST(GetLineInfo, ImageWithoutLineInformationIsUnusableForGood)
{
    TempDir dir;
    std::string stripped = dir.File("stripped");
    ASSERT_EQ(std::system((ProgramTool("objcopy") + " --strip-debug " + ShellQuote(ProgramFile) + " " +
                           ShellQuote(stripped))
                              .c_str()),
              0);
    RunResult r = RunInChild([&] {
        StartLineInfo(stripped.c_str());
        BoundedString routine, source;
        int32_t line;
        bool first = GetLineInfo(reinterpret_cast<void*>(0x10), routine, source, line);
        LineInfoTestSeams.file = ProgramFile.c_str();
        bool second = GetLineInfo(reinterpret_cast<void*>(0x10), routine, source, line);
        _exit(first || second ? 1 : 0);
    });
    EXPECT_EQ(r.status, 0);
}

// A run-time error inside the lookup of the first address line starts a
// second report, plain, whose number is the exit status.
TEST(GetLineInfo, ErrorInsideTheFirstLookupStartsASecondReport)
{
    RunResult r = RunInChild([] {
        StartLineInfo(ProgramFile.c_str());
        LineInfoTestSeams.probe = [](void*) {
            HandleErrorAddrFrame(7, reinterpret_cast<void*>(0x77), nullptr);
        };
        ForgedStack s;
        HandleErrorAddrFrame(106, reinterpret_cast<void*>(0x50), ForgedChain(s));
    });
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(Lines(r), (std::vector<std::string>{Header(106, 0x50), Header(7, 0x77), Plain(0x77), ""}));
}

// During the frame walk the same error only ends the walk.
TEST(GetLineInfo, ErrorInsideALookupDuringTheWalkEndsTheWalk)
{
    RunResult r = RunInChild([] {
        StartLineInfo(ProgramFile.c_str());
        LineInfoTestSeams.probe = [](void* address) {
            if (reinterpret_cast<uintptr_t>(address) == 0xF1)
                HandleErrorAddrFrame(7, address, nullptr);
        };
        ForgedStack s;
        HandleErrorAddrFrame(106, reinterpret_cast<void*>(0x50), ForgedChain(s));
    });
    EXPECT_EQ(r.status, 106);
    EXPECT_EQ(Lines(r), (std::vector<std::string>{Header(106, 0x50), Plain(0x50), Plain(0xF0), ""}));
}

void MainProgram(uint64_t& start, uint64_t& size);

// How many mappings of the file at path the process holds.
int Mappings(const std::string& path)
{
    std::string maps = ReadFile("/proc/self/maps");
    int n = 0;
    for (size_t at = maps.find(path); at != std::string::npos; at = maps.find(path, at + 1))
        n++;
    return n;
}

bool Named(uint64_t address)
{
    BoundedString routine, source;
    int32_t line;
    return GetLineInfo(reinterpret_cast<void*>(address), routine, source, line) && Str(routine) == "main";
}

// A stripped program and its debug file, copied from the build's split pair.
struct SplitCopy {
    TempDir dir;
    std::string program = dir.File("tovrax"), debug = dir.File("tovrax.debug");
    SplitCopy()
    {
        std::string split = std::filesystem::path(ProgramFile).parent_path().string() + "/split/";
        std::filesystem::copy_file(split + "tovrax", program);
        std::filesystem::copy_file(split + "tovrax.debug", debug);
    }
};

// A completed lookup leaves neither the program nor its debug file mapped.
TEST(GetLineInfo, CompletedLookupClosesItsSources)
{
    SplitCopy split;
    uint64_t start = 0, size = 0;
    MainProgram(start, size);
    RunResult r = RunInChild([&] {
        StartLineInfo(split.program.c_str());
        for (int i = 0; i < 2; i++)
            if (!Named(start + 1) || Mappings(split.program) != 0 || Mappings(split.debug) != 0)
                _exit(1 + i);
        _exit(0);
    });
    EXPECT_EQ(r.status, 0);
}

// Whether the page holding p is mapped in the process.
bool Mapped(const void* p)
{
    uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return msync(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & ~(page - 1)), page, MS_ASYNC) == 0;
}

// Compressed sections are decoded once, into memory of their own kept for
// the later lookups while the file is the same: decoded again when it has
// changed, with the old memory released, and released at finalization.
TEST(GetLineInfo, DecodedSectionsAreKeptWhileTheFileIsTheSame)
{
    TempDir dir;
    std::string packed = dir.File("tovrax");
    std::string pack = ProgramTool("objcopy") + " --compress-debug-sections=zlib " + ShellQuote(ProgramFile) +
                       " " + ShellQuote(packed);
    ASSERT_EQ(std::system(pack.c_str()), 0);
    uint64_t start = 0, size = 0;
    MainProgram(start, size);
    RunResult r = RunInChild([&] {
        StartLineInfo(packed.c_str());
        if (!Named(start + 1) || SectionDecodings() != 1)
            _exit(1);
        const void* kept = DecodedSectionsAt();
        if (kept == nullptr || !Mapped(kept))
            _exit(2);
        for (uint64_t i = 0; i < 8; i++)
            if (!Named(start + 2 + i) || SectionDecodings() != 1 || DecodedSectionsAt() != kept)
                _exit(3);
        // Written again with the same bytes: a new modification time.
        std::string bytes = ReadFile(packed);
        std::filesystem::remove(packed);
        WriteFile(packed, bytes);
        if (!Named(start + 1) || SectionDecodings() != 2)
            _exit(4);
        const void* again = DecodedSectionsAt();
        if (again == nullptr || (again != kept && Mapped(kept)))
            _exit(5);
        LineInfoFinal();
        _exit(DecodedSectionsAt() == nullptr && !Mapped(again) ? 0 : 6);
    });
    EXPECT_EQ(r.status, 0);
}

// Compressed sections that do not decode make the line information
// unusable for the rest of the run: no later lookup names a line or decodes
// again, not even once a good file has taken the damaged one's place. The
// damage is to the last byte of the .debug_line stream, its checksum.
TEST(GetLineInfo, FailedDecodingLeavesTheInformationUnusableForGood)
{
    TempDir dir;
    std::string packed = dir.File("tovrax"), good = dir.File("good");
    std::string pack = ProgramTool("objcopy") + " --compress-debug-sections=zlib " + ShellQuote(ProgramFile) +
                       " " + ShellQuote(good);
    ASSERT_EQ(std::system(pack.c_str()), 0);
    std::string bytes = ReadFile(good);
    const uint8_t* file = reinterpret_cast<const uint8_t*>(bytes.data());
    DebugImage image{};
    ASSERT_EQ(ElfDebugImage(file, bytes.size(), image), ElfRefusal::None);
    const PackedSpan& line = image.packed[LineSlot];
    ASSERT_EQ(line.packing, Packing::Zlib) << "no compressed .debug_line";
    bytes[static_cast<size_t>(line.stream.data - file) + line.stream.size - 1] ^= 1;
    WriteFile(packed, bytes);
    uint64_t start = 0, size = 0;
    MainProgram(start, size);
    RunResult r = RunInChild([&] {
        StartLineInfo(packed.c_str());
        if (Named(start + 1) || SectionDecodings() != 1)
            _exit(1);
        std::filesystem::remove(packed);
        std::filesystem::copy_file(good, packed);
        if (Named(start + 1) || SectionDecodings() != 1)
            _exit(2);
        _exit(0);
    });
    EXPECT_EQ(r.status, 0) << "1: the damaged file named a line or was not decoded once; 2: a later lookup "
                              "named a line or decoded again";
}

// The debug file's checksum is computed once for the nine lines of a
// report; a debug file that changed since is checked again, and one that no
// longer matches the link is not used.
TEST(GetLineInfo, DebugFileIsVerifiedOncePerProcess)
{
    SplitCopy split;
    uint64_t start = 0, size = 0;
    MainProgram(start, size);
    RunResult r = RunInChild([&] {
        StartLineInfo(split.program.c_str());
        for (uint64_t i = 0; i < 9; i++)
            if (!Named(start + 1 + i))
                _exit(1);
        if (DebugFileChecksums() != 1)
            _exit(2);
        // Written again with the same bytes: a new modification time.
        std::string bytes = ReadFile(split.debug);
        std::filesystem::remove(split.debug);
        WriteFile(split.debug, bytes);
        if (!Named(start + 1) || DebugFileChecksums() != 2)
            _exit(3);
        bytes[bytes.size() / 2] ^= 1;
        std::filesystem::remove(split.debug);
        WriteFile(split.debug, bytes);
        if (Named(start + 1) || DebugFileChecksums() != 3)
            _exit(4);
        _exit(0);
    });
    EXPECT_EQ(r.status, 0);
}

// The source file named for an address, empty when none is.
std::string SourceOf(uint64_t address)
{
    BoundedString routine, source;
    int32_t line;
    GetLineInfo(reinterpret_cast<void*>(address), routine, source, line);
    return Str(source);
}

// A debug file rewritten in place between two lines of a report, its size
// kept and its modification time set back: its change time tells, so it is
// verified again, and what no longer matches the link lends nothing to the
// later lines (which would otherwise name a source the program was not
// built from).
TEST(GetLineInfo, DebugFileRewrittenWithItsTimeSetBackIsVerifiedAgain)
{
    SplitCopy split;
    uint64_t start = 0, size = 0;
    MainProgram(start, size);
    std::string bytes = ReadFile(split.debug);
    size_t at = bytes.find("main.cpp");
    ASSERT_NE(at, std::string::npos);
    RunResult r = RunInChild([&] {
        StartLineInfo(split.program.c_str());
        std::string named = SourceOf(start + 1);
        if (named.find("main.cpp") == std::string::npos || DebugFileChecksums() != 1)
            _exit(1);
        struct stat before;
        int fd = open(split.debug.c_str(), O_WRONLY);
        if (fd < 0 || fstat(fd, &before) != 0 || pwrite(fd, "mair", 4, static_cast<off_t>(at)) != 4)
            _exit(2);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        if (futimens(fd, times) != 0 || close(fd) != 0)
            _exit(3);
        struct stat after;
        if (stat(split.debug.c_str(), &after) != 0 || after.st_ino != before.st_ino ||
            after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
            after.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
            _exit(4);
        std::string later = SourceOf(start + 1);
        if (later.find("mair.cpp") != std::string::npos)
            _exit(5);
        _exit(DebugFileChecksums() == 2 ? 0 : 6);
    });
    EXPECT_EQ(r.status, 0) << "1: not named at first; 2-4: not rewritten in place with its time kept; "
                              "5: the later line names the rewritten source; 6: not verified again";
}

// A source that cannot be opened for the first line of a report but could
// be for a later one: the failed lookup left the plain formatter in the
// slot, so every later line, and every later report, stays plain.
TEST(GetLineInfo, FailedFirstLineLeavesThePlainFormForGood)
{
    uint64_t start = 0, size = 0;
    MainProgram(start, size);
    TempDir dir;
    std::string program = dir.File("tovrax");
    RunResult r = RunInChild([&] {
        StartLineInfo(program.c_str());
        BoundedString first = BackTraceStrFunc(reinterpret_cast<void*>(start + 1));
        std::filesystem::copy_file(ProgramFile, program);
        if (Str(first) != Plain(start + 1) || !Named(start + 1))
            _exit(1);
        if (Str(BackTraceStrFunc(reinterpret_cast<void*>(start + 2))) != Plain(start + 2))
            _exit(2);
        ForgedStack s;
        *s.At(0) = {s.At(64), static_cast<uintptr_t>(start + 3)};
        *s.At(64) = {nullptr, static_cast<uintptr_t>(start + 4)};
        HandleErrorAddrFrame(106, reinterpret_cast<void*>(start + 1), s.At(0));
    });
    EXPECT_EQ(r.status, 106);
    EXPECT_EQ(Lines(r), (std::vector<std::string>{Header(106, start + 1), Plain(start + 1), Plain(start + 3),
                                                  Plain(start + 4), ""}));
}

// ---- Where a stripped program's debug file is found ----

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
    RunResult r = RunInChild([&] {
        StartLineInfo(program.c_str());
        LineInfoTestSeams.debugRoot = root.c_str();
        bool named = Named(start + 1);
        _exit(named == c.named && DebugFileChecksums() == c.checksums ? 0 : 1);
    });
    EXPECT_EQ(r.status, 0);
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

// ---- Oracle: every address of the main program against addr2line ----

// The link-time address and size of the main program in the program.
void MainProgram(uint64_t& start, uint64_t& size)
{
    start = size = 0;
    for (const Symbol& s : ReadSymbols(ProgramTool("nm"), ProgramFile))
        if (s.name == "_ZN7program4mainEv") {
            start = s.address;
            size = s.size;
        }
}

TEST(GetLineInfo, AgreesWithAddr2LineOverTheMainProgram)
{
    uint64_t start = 0, size = 0;
    MainProgram(start, size);
    ASSERT_NE(size, 0u) << "main program not found in " << ProgramFile;
    std::vector<uint64_t> returns, before;
    for (uint64_t a = start + 1; a <= start + size; a++) {
        returns.push_back(a);
        before.push_back(a - 1);
    }
    std::vector<OracleAnswer> expected = AskAddr2line(ProgramTool("addr2line"), ProgramFile, before);
    ASSERT_EQ(expected.size(), returns.size());
    LineInfoTestSeams.file = ProgramFile.c_str();
    int compared = 0;
    for (size_t i = 0; i < returns.size(); i++) {
        BoundedString routine, source;
        int32_t line;
        ASSERT_TRUE(GetLineInfo(reinterpret_cast<void*>(returns[i]), routine, source, line));
        EXPECT_EQ(Str(routine), "main") << std::hex << returns[i];
        if (expected[i].line == 0)
            continue;
        EXPECT_EQ(Str(source), expected[i].file) << std::hex << returns[i];
        EXPECT_EQ(line, expected[i].line) << std::hex << returns[i];
        compared++;
    }
    LineInfoTestSeams.file = nullptr;
    EXPECT_GT(compared, 100);
}

}  // namespace
