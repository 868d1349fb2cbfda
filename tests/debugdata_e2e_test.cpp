// The program and the probe as a distribution's package build leaves them:
// find-debuginfo splits their debug information into a file of the debug
// package and leaves in each program a .gnu_debugdata, the function symbols
// in an xz-compressed ELF file. Run as a user runs them, in a temporary
// directory, their reports name lines where the debug file is installed and
// name the routines from .gnu_debugdata where it is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <regex>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/report.h"
#include "tests/support/tools.h"

namespace {

std::string ProbePath()
{
    return ProgramParameterPath("TOVRAX_PROBE", TOVRAX_DEFAULT_PROBE);
}

std::string Q(const std::string& path)
{
    return ShellQuote(path);
}

// A program of the package as the package build left it, and the file of
// the debug package that holds its debug information.
struct Packaged {
    std::string program, debug;
    std::string refused;  // what the package build said when it failed
};

struct PackageBuild : ::testing::Test {
    TempDir dir;
    std::string work = dir.File("work");
    void SetUp() override
    {
        if (ProgramIsWindows())
            GTEST_SKIP() << "find-debuginfo processes ELF programs only";
        for (const char* tool : {"find-debuginfo", "eu-strip", "xz"})
            if (RunCapture(std::string("command -v ") + tool).empty())
                GTEST_SKIP() << tool << " is not installed";
        std::filesystem::create_directories(work);
    }
    // The package build of a package `name` holding file as /usr/bin/name,
    // in an install root of its own.
    Packaged Build(const std::string& file, const std::string& name)
    {
        std::string root = dir.File(name + "-root"), bld = dir.File(name + "-build");
        std::filesystem::create_directories(root + "/usr/bin");
        std::filesystem::create_directories(bld);
        Packaged p{root + "/usr/bin/" + name, root + "/usr/lib/debug/usr/bin/" + name + "-1.0.0-1.x86_64.debug",
                   ""};
        std::filesystem::copy_file(file, p.program);
        std::string command =
            "cd " + Q(bld) + " && RPM_BUILD_ROOT=" + Q(root) + " RPM_BUILD_DIR=" + Q(bld) +
            " RPM_PACKAGE_NAME=" + name +
            " RPM_PACKAGE_VERSION=1.0.0 RPM_PACKAGE_RELEASE=1 RPM_ARCH=x86_64 find-debuginfo -m "
            "--run-dwz --unique-debug-suffix -1.0.0-1.x86_64 " +
            Q(bld) + " 2>&1";
        int status = 0;
        std::string said = RunCapture(command, &status);
        if (status != 0)
            p.refused = said.empty() ? "find-debuginfo failed" : said;
        return p;
    }
    // The file .gnu_debugdata holds, decoded: what nm reads the routines from.
    std::string Embedded(const Packaged& p)
    {
        std::string packed = dir.File("debugdata.xz"), plain = dir.File("debugdata." + BaseOf(p.program));
        std::string command = ProgramTool("objcopy") + " --dump-section .gnu_debugdata=" + Q(packed) + " " +
                              Q(p.program) + " " + Q(dir.File("scratch")) + " && xz -dc " + Q(packed) + " > " +
                              Q(plain);
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return plain;
    }
    static std::string BaseOf(const std::string& path)
    {
        return std::filesystem::path(path).filename().string();
    }
    // Installs the debug file where the program looks for it by its debug
    // link: the .debug folder beside it.
    static void InstallDebugFile(const Packaged& p)
    {
        std::string folder = std::filesystem::path(p.program).parent_path().string() + "/.debug";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(p.debug, folder + "/" + BaseOf(p.debug));
    }
    RunResult Run(const std::string& program, const char* input, const char* file = "tovrax.in")
    {
        RunOptions o;
        o.dir = work;
        o.program = program;
        std::filesystem::remove(work + "/" + file);
        if (input != nullptr)
            WriteFile(work + "/" + file, input);
        return RunProgram(o);
    }
};

// The program after the package build: no .symtab left, a .gnu_debugdata.
// Without its debug file the report names main and the start-up routine
// from .gnu_debugdata; with it, the report names main's line.
TEST_F(PackageBuild, ProgramNamesRoutinesWithoutItsDebugFile)
{
    Packaged p = Build(ProgramPath(), "tovrax");
    ASSERT_EQ(p.refused, "");
    ASSERT_TRUE(PathExists(p.debug)) << p.debug;
    std::string sections = RunCapture(ProgramTool("readelf") + " -S " + Q(p.program));
    EXPECT_EQ(sections.find(".symtab"), std::string::npos) << "the package build left .symtab";
    ASSERT_NE(sections.find(".gnu_debugdata"), std::string::npos) << sections;
    std::string embedded = Embedded(p);
    ExpectSymbolReport(Run(p.program, nullptr), 2, embedded);
    ExpectSymbolReport(Run(p.program, "1 2 3 4x"), 106, embedded);
    InstallDebugFile(p);
    ExpectProgramReport(Run(p.program, nullptr), 2, "reset");
    ExpectProgramReport(Run(p.program, "1 2 3 4x"), 106, "read D");
}

// The probe's deeper walk, a missing file three calls deep: every line
// names the routine nm lists for it in the decoded .gnu_debugdata, Descend
// at each of its four frames; with the debug file, their lines.
TEST_F(PackageBuild, ProbeNamesEveryFrameOfItsWalk)
{
    Packaged p = Build(ProbePath(), "probe");
    ASSERT_EQ(p.refused, "");
    std::string embedded = Embedded(p);
    RunResult r = Run(p.program, "3 1", "probe.in");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 2);
    std::vector<std::string> lines;
    ASSERT_TRUE(SplitCrLf(r.out, lines)) << r.out;
    ASSERT_GE(lines.size(), 7u) << r.out;
    EXPECT_EQ(lines.back(), "");
    lines.pop_back();
    std::regex line("  \\$([0-9A-F]{16})  (.+)");
    std::vector<uint64_t> addresses;
    std::vector<std::string> names;
    for (size_t i = 1; i < lines.size(); i++) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, line)) << "a line names no routine: " << lines[i];
        addresses.push_back(std::stoull(m[1].str(), nullptr, 16));
        names.push_back(m[2].str());
    }
    size_t main = std::find(names.begin(), names.end(), "main") - names.begin();
    ASSERT_LT(main, names.size()) << r.out;
    uint64_t bias = LinkBias(embedded, addresses[main]);
    for (size_t i = 0; i < names.size(); i++)
        EXPECT_EQ(names[i], NmRoutine(embedded, addresses[i] - 1 - bias)) << lines[i + 1];
    EXPECT_EQ(std::count(names.begin(), names.end(), "Descend"), 4) << r.out;
    InstallDebugFile(p);
    // With it, the four frames of Descend and main's are named lines; the
    // start-up routine's, which no line information covers, stays plain.
    std::string named = Run(p.program, "3 1", "probe.in").out;
    std::regex namedLine("  \\$[0-9A-F]{16}  (Descend|main),  line [0-9]+ of tests/probe/main.cpp\r\n");
    auto found = std::sregex_iterator(named.begin(), named.end(), namedLine);
    EXPECT_EQ(std::distance(found, std::sregex_iterator()), 5) << named;
}

}  // namespace
