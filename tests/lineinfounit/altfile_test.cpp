// Programs whose shared entries dwz moved into a common file (dwz -m): the
// file is found where the program names it or by its build ID under the
// debug root, checked by its build ID, and read beside the program's own
// information; one that is missing or refused leaves the routines unnamed,
// the lines still there, and says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <unistd.h>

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

class AltFileTest : public ::testing::TestWithParam<AltCase> {};

TEST_P(AltFileTest, NamesOnlyFromTheCheckedFile)
{
    const AltCase& c = GetParam();
    if (RunCapture("command -v dwz").empty())
        GTEST_SKIP() << "dwz is not installed";
    TempDir t;
    std::string dir = t.File("bin"), root = t.File("root");
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(root);
    std::string program = dir + "/tovrax", probe = dir + "/probe";
    std::filesystem::copy_file(ProgramFile, program);
    std::filesystem::copy_file(TOVRAX_DEFAULT_PROBE, probe);
    int status = 0;
    std::string said =
        RunCapture("cd " + ShellQuote(dir) + " && dwz -m common " + c.options + " tovrax probe 2>&1", &status);
    // dwz 0.15 does not read clang's DWARF 5 (its .debug_addr): the sanitizer build's.
    if (status != 0 && said.find(".debug_addr") != std::string::npos)
        GTEST_SKIP() << "dwz cannot rewrite this build: " << said;
    ASSERT_EQ(status, 0) << said;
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

}  // namespace
