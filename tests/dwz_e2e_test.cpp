// The program and the probe as a distribution's package build leaves them
// after dwz: run as a user runs them, in a temporary directory, their
// reports are the same as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "tests/support/files.h"
#include "tests/support/process.h"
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

// The report with its addresses as "$A": a position-independent program
// is loaded at another place each run.
std::string Unplaced(const std::string& report)
{
    return std::regex_replace(report, std::regex("\\$[0-9A-F]{8,16}"), "$$A");
}

struct Dwz : ::testing::Test {
    TempDir dir;
    std::string work = dir.File("work");
    void SetUp() override
    {
        if (ProgramIsWindows())
            GTEST_SKIP() << "dwz rewrites ELF files only";
        if (RunCapture("command -v dwz").empty())
            GTEST_SKIP() << "dwz is not installed";
        std::filesystem::create_directories(work);
    }
    // A copy of file in its own directory under the temporary one.
    std::string Copy(const std::string& file, const std::string& folder, const std::string& name)
    {
        std::filesystem::create_directories(dir.File(folder));
        std::string to = dir.File(folder + "/" + name);
        std::filesystem::copy_file(file, to);
        return to;
    }
    // Runs dwz by command; what it said when it refused, or "". dwz 0.15
    // does not read clang's DWARF 5 (its .debug_addr): the sanitizer build's.
    static std::string RunDwz(const std::string& command)
    {
        int status = 0;
        std::string said = RunCapture(command + " 2>&1", &status);
        if (status == 0)
            return "";
        EXPECT_NE(said.find(".debug_addr"), std::string::npos) << command << ": " << said;
        return said.empty() ? "dwz failed" : said;
    }
    // The program's reports for a missing input and for a bad fourth token.
    std::string ProgramReports(const std::string& program)
    {
        RunOptions o;
        o.dir = work;
        o.program = program;
        std::filesystem::remove(work + "/tovrax.in");
        RunResult missing = RunProgram(o);
        WriteFile(work + "/tovrax.in", "1 2 3 4x");
        RunResult bad = RunProgram(o);
        EXPECT_EQ(missing.status, 2);
        EXPECT_EQ(bad.status, 106);
        return Unplaced(missing.out + bad.out);
    }
    // The probe's report for a missing file three calls deep.
    std::string ProbeReport(const std::string& probe)
    {
        RunOptions o;
        o.dir = work;
        o.program = probe;
        WriteFile(work + "/probe.in", "3 1");
        RunResult r = RunProgram(o);
        EXPECT_EQ(r.status, 2);
        return Unplaced(r.out);
    }
};

// Report lines that name a routine: "  $ADDR  name, line N of source".
int NamedLines(const std::string& report)
{
    std::regex named("  \\$A  [A-Za-z_][A-Za-z0-9_]*, +line [0-9]+ of [^\r]+");
    int n = 0;
    std::vector<std::string> lines;
    EXPECT_TRUE(SplitCrLf(report, lines)) << report;
    for (const std::string& l : lines)
        n += std::regex_match(l, named);
    return n;
}

// dwz over each program alone, as a package of one program has it.
TEST_F(Dwz, EachProgramAloneReportsAsBefore)
{
    std::string program = Copy(ProgramPath(), "plain", "tovrax");
    std::string probe = Copy(ProbePath(), "plain", "probe");
    std::string programDwz = Copy(ProgramPath(), "dwz", "tovrax");
    std::string probeDwz = Copy(ProbePath(), "dwz", "probe");
    std::string refused = RunDwz("dwz " + Q(programDwz)) + RunDwz("dwz " + Q(probeDwz));
    if (!refused.empty())
        GTEST_SKIP() << "dwz cannot rewrite this build: " << refused;
    std::string reports = ProgramReports(program);
    EXPECT_GT(NamedLines(reports), 0) << reports;
    EXPECT_EQ(ProgramReports(programDwz), reports);
    std::string probeReport = ProbeReport(probe);
    EXPECT_GT(NamedLines(probeReport), 3) << probeReport;
    EXPECT_EQ(ProbeReport(probeDwz), probeReport);
}

// dwz -m over the program and the probe together, as a package of several
// programs has them: the entries both hold move to a common file that each
// names, by .gnu_debugaltlink or, in DWARF 5's form (-5), by .debug_sup.
// Beside them, the reports are the same as before, also with the common
// file's sections compressed (decoded for the first line of a report and
// kept for the others); without it, the routines named there go unnamed and
// the lines stay.
TEST_F(Dwz, ProgramsSharingACommonFileReportAsBefore)
{
    std::string program = Copy(ProgramPath(), "plain", "tovrax");
    std::string probe = Copy(ProbePath(), "plain", "probe");
    std::string reports = ProgramReports(program), probeReport = ProbeReport(probe);
    struct Form {
        const char* folder;
        const char* options;
        bool compressed = false;
    } forms[] = {{"altlink", ""}, {"sup", " -5"}, {"compressed", "", true}};
    for (const Form& f : forms) {
        SCOPED_TRACE(f.folder);
        std::string programDwz = Copy(ProgramPath(), f.folder, "tovrax");
        std::string probeDwz = Copy(ProbePath(), f.folder, "probe");
        std::string refused =
            RunDwz("cd " + Q(dir.File(f.folder)) + " && dwz -m common" + f.options + " tovrax probe");
        if (!refused.empty())
            GTEST_SKIP() << "dwz cannot rewrite this build: " << refused;
        if (f.compressed) {
            std::string common = dir.File(std::string(f.folder) + "/common");
            int status = 0;
            std::string said = RunCapture(
                ProgramTool("objcopy") + " --compress-debug-sections=zlib " + Q(common) + " 2>&1", &status);
            ASSERT_EQ(status, 0) << said;
        }
        EXPECT_EQ(ProgramReports(programDwz), reports);
        EXPECT_EQ(ProbeReport(probeDwz), probeReport);
        std::filesystem::remove(dir.File(std::string(f.folder) + "/common"));
        // The program's main routine is named in the common file alone (the
        // probe's other routines keep names of their own).
        std::string unnamed = ProgramReports(programDwz);
        EXPECT_EQ(NamedLines(unnamed), 0) << unnamed;
        EXPECT_TRUE(std::regex_search(unnamed, std::regex("  \\$A line [0-9]+ of solver/main.cpp"))) << unnamed;
    }
}

}  // namespace
