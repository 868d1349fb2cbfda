// A processor fault's report names the faulting line itself, then the lines
// of the calls that led to it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/report.h"
#include "tests/support/runtime.h"
#include "tests/support/tools.h"

namespace {

int LineOf(const std::string& path, const std::string& marker)
{
    std::string text = ReadFile(path);
    size_t at = text.find(marker);
    int line = 1;
    for (size_t i = 0; i < at && at != std::string::npos; i++)
        line += text[i] == '\n';
    return at == std::string::npos ? 0 : line;
}

// A frame below the faulting line, as its report line names it: the
// routine and the line marked in the source.
struct Frame {
    const char* routine;
    const char* marker;
};

// A fault program (TOVRAX_<parameter>, or the one built with the test,
// run under TOVRAX_RUNNER as the program is), its source as the line
// information names it, and the routine and line its report names first.
struct FaultCase {
    const char* name;
    const char* parameter;
    const char* fallback;
    const char* source;
    const char* file;
    const char* routine;
    std::vector<Frame> callers;
};

class Fault : public testing::TestWithParam<FaultCase> {};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string Named(const std::string& hex, const char* routine, int line, const char* file)
{
    return "  $" + hex + "  " + routine + ",  line " + std::to_string(line) + " of " + file;
}

TEST_P(Fault, ReportNamesTheFaultingLineThenTheCallers)
{
    const FaultCase& c = GetParam();
    int line = LineOf(c.source, "// the fault");
    ASSERT_GT(line, 0);
    TempDir dir;
    RunOptions o;
    o.dir = dir.path;
    o.program = ProgramParameterPath(c.parameter, c.fallback);
    RunResult r = RunProgram(o);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 216);
    std::vector<std::string> lines = Lines(r);
    ASSERT_GE(lines.size(), 3 + c.callers.size()) << r.out;
    std::string hex = lines[0].substr(lines[0].rfind('$') + 1);
    EXPECT_EQ(lines[0], "Runtime error 216 at $" + hex);
    EXPECT_EQ(lines[1], Named(hex, c.routine, line, c.file)) << r.out;
    for (size_t i = 0; i < c.callers.size(); i++) {
        const std::string& got = lines[2 + i];
        int at = LineOf(c.source, c.callers[i].marker);
        ASSERT_GT(at, 0);
        ASSERT_GT(got.size(), 3u);
        std::string address = got.substr(3, got.find(' ', 3) - 3);
        EXPECT_EQ(got, Named(address, c.callers[i].routine, at, c.file)) << r.out;
    }
    // The frame line below is a return address into the start-up routine.
    EXPECT_EQ(lines[2 + c.callers.size()].size(), 19u) << r.out;
}

// The faulting address is the faulting instruction, not a return address,
// so the first line is the faulting line itself. In a routine that calls
// nothing, which on some processors keeps no return address of its own
// (processor.h), the next line is still its caller's.
INSTANTIATE_TEST_SUITE_P(Programs, Fault,
                         testing::Values(FaultCase{"InMain",
                                                   "TOVRAX_FAULT_PROGRAM",
                                                   FAULT_DEFAULT_PROGRAM,
                                                   FAULT_SOURCE,
                                                   "tests/lineinfo/fault/main.cpp",
                                                   "main",
                                                   {}},
                                         FaultCase{"InRoutineThatCallsNothing",
                                                   "TOVRAX_LEAF_FAULT_PROGRAM",
                                                   LEAF_FAULT_DEFAULT_PROGRAM,
                                                   LEAF_FAULT_SOURCE,
                                                   "tests/lineinfo/fault/leaf.cpp",
                                                   "Clear",
                                                   {{"main", "// the call"}}}),
                         [](const testing::TestParamInfo<FaultCase>& test) {
                             return std::string(test.param.name);
                         });

// The fault program that faults in main: TOVRAX_FAULT_PROGRAM, or the one
// built with the test.
std::string FaultProgram()
{
    return ProgramParameterPath("TOVRAX_FAULT_PROGRAM", FAULT_DEFAULT_PROGRAM);
}

// Stripped of its debug sections, the program names the faulting routine
// from its symbol table: the routine of the faulting instruction itself,
// and the start-up routine below it as its symbol gives it.
TEST(Fault, StrippedProgramNamesTheFaultingRoutineFromItsSymbols)
{
    TempDir dir;
    std::string program = dir.File("fault");
    std::string strip =
        ProgramTool("strip") + " --strip-debug -o " + ShellQuote(program) + " " + ShellQuote(FaultProgram());
    ASSERT_EQ(std::system(strip.c_str()), 0) << strip;
    RunOptions o;
    o.dir = dir.path;
    o.program = program;
    RunResult r = RunProgram(o);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 216);
    std::vector<std::string> lines = Lines(r);
    ASSERT_GE(lines.size(), 3u) << r.out;
    std::string hex = lines[0].substr(lines[0].rfind('$') + 1);
    EXPECT_EQ(lines[1], "  $" + hex + "  main");
    std::string below = lines[2].substr(3, 16);
    uint64_t bias = LinkBias(program, std::stoull(hex, nullptr, 16) + 1);  // the faulting instruction itself
    std::string routine = NmRoutine(program, std::stoull(below, nullptr, 16) - 1 - bias);
    EXPECT_EQ(lines[2], "  $" + below + (routine.empty() ? "" : "  " + routine));
}

}  // namespace
