// Programs whose shared entries dwz moved into a common file (dwz -m): the
// file is found where the program names it or by its build ID under the
// debug root, checked by its build ID, and read beside the program's own
// information; one that is missing or refused leaves the routines unnamed,
// the lines still there, and says why. Found, it is kept for the later
// lines of a report while it is the same file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "lineinfo/workcounts.h"
#include "runtime/lineinfounit.h"
#include "runtime/linesources.h"
#include "tests/lineinfounit/lookup.h"
#include "tests/support/bounded.h"
#include "tests/support/childcheck.h"
#include "tests/support/files.h"
#include "tests/support/tools.h"

namespace {

struct AltCase {
    const char* name;
    // Puts the common file (or something else) where it is looked for;
    // dir holds the programs and "common" as dwz left them.
    void (*place)(const std::string& dir, const std::string& root, const std::string& id);
    bool named;
    AltRefusal why;
    // dwz's further options: "-5" names the file by .debug_sup and a
    // checksum (DWARF 5's form), the common file then carrying no build ID.
    const char* options = "";
};

void PrintTo(const AltCase& c, std::ostream* os)
{
    *os << c.name;
}

void Shell(const std::string& command)
{
    int status = 0;
    std::string said = RunCapture(command + " 2>&1", &status);
    ASSERT_EQ(status, 0) << command << ": " << said;
}

std::string Objcopy()
{
    return ProgramTool("objcopy") + " ";
}

// The build ID in lower-case hexadecimal, read from the file's note.
std::string BuildIdHex(const std::string& file, const std::string& scratch)
{
    Shell(Objcopy() + "--dump-section .note.gnu.build-id=" + ShellQuote(scratch + ".note") + " " +
          ShellQuote(file) + " " + ShellQuote(scratch + ".o"));
    std::string id, bytes = ReadFile(scratch + ".note");
    for (size_t i = 16; i < bytes.size(); i++) {
        id += "0123456789abcdef"[static_cast<uint8_t>(bytes[i]) >> 4];
        id += "0123456789abcdef"[static_cast<uint8_t>(bytes[i]) & 15];
    }
    return id;
}

// The program and the probe copied into dir and rewritten by dwz -m with
// their common file "common" beside them, and an empty debug root: the
// reason to skip when the machine cannot make them, else "".
std::string DwzCopies(const std::string& dir, const std::string& root, const char* options)
{
    if (RunCapture("command -v dwz").empty())
        return "dwz is not installed";
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(root);
    std::filesystem::copy_file(ProgramFile, dir + "/tovrax");
    std::filesystem::copy_file(TOVRAX_DEFAULT_PROBE, dir + "/probe");
    int status = 0;
    std::string said =
        RunCapture("cd " + ShellQuote(dir) + " && dwz -m common " + options + " tovrax probe 2>&1", &status);
    // dwz 0.15 does not read clang's DWARF 5 (its .debug_addr): the sanitizer build's.
    if (status != 0 && said.find(".debug_addr") != std::string::npos)
        return "dwz cannot rewrite this build: " + said;
    if (status != 0)
        ADD_FAILURE() << "dwz -m: " << said;
    return "";
}

class AltFileTest : public ::testing::TestWithParam<AltCase> {};

TEST_P(AltFileTest, NamesOnlyFromTheCheckedFile)
{
    const AltCase& c = GetParam();
    TempDir t;
    std::string dir = t.File("bin"), root = t.File("root"), program = dir + "/tovrax";
    if (std::string skip = DwzCopies(dir, root, c.options); !skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_FALSE(HasFailure());
    std::string id = *c.options ? "" : BuildIdHex(dir + "/common", t.File("scratch"));
    ASSERT_TRUE(*c.options || id.size() >= 4);
    c.place(dir, root, id);
    uint64_t start = 0, size = 0;
    MainProgram(start, size);
    CheckedRun r = RunCheckedInChild([&] {
        StartLineInfo(program.c_str());
        LineInfoTestSeams.debugRoot = root.c_str();
        BoundedString routine, source;
        int32_t line = 0;
        CHILD_CHECK(GetLineInfo(reinterpret_cast<void*>(start + 1), routine, source, line),
                    "the line information is not usable");
        CHILD_CHECK(line != 0 && Str(source) == "solver/main.cpp",
                    "no line of solver/main.cpp but \"" + Str(source) + "\" line " + std::to_string(line));
        CHILD_CHECK(Str(routine) == (c.named ? "main" : ""), "the routine is \"" + Str(routine) + "\"");
        CHILD_CHECK(AltFileRefusal() == c.why,
                    "refused for reason " + std::to_string(static_cast<int>(AltFileRefusal())));
        _exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.failed;
}

INSTANTIATE_TEST_SUITE_P(
    Places, AltFileTest,
    ::testing::Values(
        AltCase{"AsWrittenBesideTheProgram", [](const std::string&, const std::string&, const std::string&) {},
                true, AltRefusal::None},
        AltCase{"ByBuildIdUnderTheDebugRoot",
                [](const std::string& dir, const std::string& root, const std::string& id) {
                    std::string at = root + "/usr/lib/debug/.build-id/" + id.substr(0, 2);
                    std::filesystem::create_directories(at);
                    std::filesystem::rename(dir + "/common", at + "/" + id.substr(2) + ".debug");
                },
                true, AltRefusal::None},
        AltCase{"Compressed",
                [](const std::string& dir, const std::string&, const std::string&) {
                    Shell(Objcopy() + "--compress-debug-sections=zlib " + ShellQuote(dir + "/common"));
                },
                true, AltRefusal::None},
        AltCase{"Missing",
                [](const std::string& dir, const std::string&, const std::string&) {
                    std::filesystem::remove(dir + "/common");
                },
                false, AltRefusal::NotFound},
        AltCase{"NotAnImage",
                [](const std::string& dir, const std::string&, const std::string&) {
                    WriteFile(dir + "/common", std::string(4096, 'x'));
                },
                false, AltRefusal::NotImage},
        AltCase{"AnotherBuildId",
                [](const std::string& dir, const std::string&, const std::string&) {
                    std::filesystem::remove(dir + "/common");
                    std::filesystem::copy_file(ProgramFile, dir + "/common");
                },
                false, AltRefusal::OtherBuildId},
        AltCase{"NoEntries",
                [](const std::string& dir, const std::string&, const std::string&) {
                    Shell(Objcopy() + "--remove-section .debug_info " + ShellQuote(dir + "/common"));
                },
                false, AltRefusal::NoEntries},
        AltCase{"CompressedSectionThatDoesNotDecode",
                [](const std::string& dir, const std::string&, const std::string&) {
                    std::string common = dir + "/common";
                    Shell(Objcopy() + "--compress-debug-sections=zlib " + ShellQuote(common));
                    // The stream of .debug_info, past its compression header, garbled.
                    std::string section = common + ".info";
                    Shell(Objcopy() + "--dump-section .debug_info=" + ShellQuote(section) + " " +
                          ShellQuote(common) + " " + ShellQuote(common + ".o"));
                    std::string bytes = ReadFile(section);
                    for (size_t i = 24 + 2; i < bytes.size() - 4; i++)
                        bytes[i] = static_cast<char>(~bytes[i]);
                    std::string file = ReadFile(common);
                    std::string original = ReadFile(section);
                    size_t where = file.find(original);
                    ASSERT_NE(where, std::string::npos);
                    file.replace(where, bytes.size(), bytes);
                    WriteFile(common, file);
                },
                false, AltRefusal::Undecodable},
        AltCase{"SupBesideTheProgram", [](const std::string&, const std::string&, const std::string&) {}, true,
                AltRefusal::None, "-5"},
        AltCase{"SupOfAnotherChecksum",
                [](const std::string& dir, const std::string&, const std::string&) {
                    // The last byte of the checksum the common file's own
                    // .debug_sup carries (its section's last byte), changed.
                    std::string common = dir + "/common", section = common + ".sup";
                    Shell(Objcopy() + "--dump-section .debug_sup=" + ShellQuote(section) + " " +
                          ShellQuote(common) + " " + ShellQuote(common + ".o"));
                    std::string sup = ReadFile(section), file = ReadFile(common);
                    size_t where = file.find(sup);
                    ASSERT_NE(where, std::string::npos);
                    file[where + sup.size() - 1] = static_cast<char>(~file[where + sup.size() - 1]);
                    WriteFile(common, file);
                },
                false, AltRefusal::OtherBuildId, "-5"}),
    [](const ::testing::TestParamInfo<AltCase>& i) { return std::string(i.param.name); });

// What is done to the common file between two lines of a report.
enum class Change {
    None,
    RewrittenInPlace,       // a byte written over with itself, the times then set back
    BuildIdChangedInPlace,  // the last byte of its build ID changed, the times then set back
    Removed,                // moved aside
    Restored,               // moved back
};

// A change, then a line of the report: whether it names the routine, why
// the common file was not used, and how many decodings of compressed
// sections were done since the first line.
struct KeptStep {
    Change change;
    bool named;
    AltRefusal why;
    uint32_t decodings;
};

struct KeptCase {
    const char* name;
    KeptStep steps[3];
};

void PrintTo(const KeptCase& c, std::ostream* os)
{
    *os << c.name;
}

// In the child: writes byte at offset of file over what is there, then sets
// its access and modification times back, so that only its change time
// tells it was written.
void RewriteInPlace(const std::string& file, size_t offset, char byte)
{
    struct stat before;
    int fd = open(file.c_str(), O_WRONLY);
    CHILD_CHECK(fd >= 0, "the common file does not open for writing");
    CHILD_CHECK(fstat(fd, &before) == 0, "the common file opened for writing has no status");
    CHILD_CHECK(pwrite(fd, &byte, 1, static_cast<off_t>(offset)) == 1, "the common file is not rewritten");
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    CHILD_CHECK(futimens(fd, times) == 0, "the common file's times are not set back");
    CHILD_CHECK(close(fd) == 0, "the rewritten common file does not close");
    struct stat after;
    CHILD_CHECK(stat(file.c_str(), &after) == 0, "the rewritten common file has no status");
    CHILD_CHECK(after.st_ino == before.st_ino && after.st_size == before.st_size &&
                    after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                    after.st_mtim.tv_nsec == before.st_mtim.tv_nsec,
                "the common file was not rewritten in place with its size and time kept");
}

class KeptAltFileTest : public ::testing::TestWithParam<KeptCase> {};

// The compressed common file is decoded for the first line of a report and
// kept for the later ones while it is the same file; one that changed is
// checked and decoded again, and one that is gone, or refused, is searched
// for no more in this process (as a missing debug file is not).
TEST_P(KeptAltFileTest, DecodedOnceWhileTheSameFile)
{
    const KeptCase& c = GetParam();
    TempDir t;
    std::string dir = t.File("bin"), root = t.File("root"), program = dir + "/tovrax";
    if (std::string skip = DwzCopies(dir, root, ""); !skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_FALSE(HasFailure());
    std::string common = dir + "/common", aside = dir + "/common.aside";
    ASSERT_GE(BuildIdHex(common, t.File("scratch")).size(), 4u);
    std::string note = ReadFile(t.File("scratch") + ".note");
    Shell(Objcopy() + "--compress-debug-sections=zlib " + ShellQuote(common));
    std::string bytes = ReadFile(common);
    size_t id = bytes.find(note);
    ASSERT_NE(id, std::string::npos);
    id += note.size() - 1;
    uint64_t start = 0, size = 0;
    MainProgram(start, size);
    CheckedRun r = RunCheckedInChild([&] {
        StartLineInfo(program.c_str());
        LineInfoTestSeams.debugRoot = root.c_str();
        CHILD_CHECK(Named(start + 1), "the first line does not name main");
        uint32_t first = SectionDecodings();
        CHILD_CHECK(first >= 1, "the compressed common file was not decoded");
        for (int i = 0; i < 3; i++) {
            const KeptStep& s = c.steps[i];
            if (s.change == Change::RewrittenInPlace)
                RewriteInPlace(common, 0, bytes[0]);
            else if (s.change == Change::BuildIdChangedInPlace)
                RewriteInPlace(common, id, static_cast<char>(~bytes[id]));
            else if (s.change == Change::Removed)
                std::filesystem::rename(common, aside);
            else if (s.change == Change::Restored)
                std::filesystem::rename(aside, common);
            std::string line = "line " + std::to_string(i + 2) + ": ";
            BoundedString routine, source;
            int32_t number = 0;
            GetLineInfo(reinterpret_cast<void*>(start + 1), routine, source, number);
            CHILD_CHECK(number != 0 && Str(source) == "solver/main.cpp", line + "no line of solver/main.cpp");
            CHILD_CHECK(Str(routine) == (s.named ? "main" : ""),
                        line + "the routine is \"" + Str(routine) + "\"");
            CHILD_CHECK(AltFileRefusal() == s.why,
                        line + "refused for reason " + std::to_string(static_cast<int>(AltFileRefusal())));
            CHILD_CHECK(SectionDecodings() - first == s.decodings,
                        line + std::to_string(SectionDecodings() - first) +
                            " decodings since the first line, not " + std::to_string(s.decodings));
        }
        _exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.failed;
}

constexpr KeptStep Same{Change::None, true, AltRefusal::None, 0};

INSTANTIATE_TEST_SUITE_P(Lookups, KeptAltFileTest,
                         ::testing::Values(KeptCase{"ForEveryLine", {Same, Same, Same}},
                                           KeptCase{"RewrittenInPlaceWithItsTimesSetBack",
                                                    {Same,
                                                     {Change::RewrittenInPlace, true, AltRefusal::None, 1},
                                                     {Change::None, true, AltRefusal::None, 1}}},
                                           KeptCase{"BuildIdChangedInPlace",
                                                    {Same,
                                                     {Change::BuildIdChangedInPlace, false,
                                                      AltRefusal::OtherBuildId, 0},
                                                     {Change::None, false, AltRefusal::OtherBuildId, 0}}},
                                           KeptCase{"RemovedThenRestored",
                                                    {Same,
                                                     {Change::Removed, false, AltRefusal::NotFound, 0},
                                                     {Change::Restored, false, AltRefusal::NotFound, 0}}}),
                         [](const ::testing::TestParamInfo<KeptCase>& i) { return std::string(i.param.name); });

}  // namespace
