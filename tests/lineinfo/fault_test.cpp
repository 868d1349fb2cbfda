// A processor fault's report names the faulting line itself: its address is
// the faulting instruction, not a return address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/report.h"
#include "tests/support/runtime.h"
#include "tests/support/tools.h"

namespace {

// The fault program: TOVRAX_FAULT_PROGRAM, or the one built with the test.
// It runs under TOVRAX_RUNNER, as the program does.
std::string FaultProgram()
{
    return ProgramParameterPath("TOVRAX_FAULT_PROGRAM", FAULT_DEFAULT_PROGRAM);
}

int LineOf(const std::string& path, const std::string& marker)
{
    std::string text = ReadFile(path);
    size_t at = text.find(marker);
    int line = 1;
    for (size_t i = 0; i < at && at != std::string::npos; i++)
        line += text[i] == '\n';
    return at == std::string::npos ? 0 : line;
}

TEST(Fault, FirstAddressLineNamesTheFaultingLine)
{
    int line = LineOf(FAULT_SOURCE, "// the fault");
    ASSERT_GT(line, 0);
    TempDir dir;
    RunOptions o;
    o.dir = dir.path;
    o.program = FaultProgram();
    RunResult r = RunProgram(o);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 216);
    std::vector<std::string> lines = Lines(r);
    ASSERT_GE(lines.size(), 3u) << r.out;
    std::string hex = lines[0].substr(lines[0].rfind('$') + 1);
    EXPECT_EQ(lines[0], "Runtime error 216 at $" + hex);
    EXPECT_EQ(lines[1],
              "  $" + hex + "  main,  line " + std::to_string(line) + " of tests/lineinfo/fault/main.cpp");
    // The frame line below is a return address into the start-up routine,
    // which has no line information.
    EXPECT_EQ(lines[2].size(), 19u) << lines[2];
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
