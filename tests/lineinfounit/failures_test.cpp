// A lookup's failure paths: a source that cannot be opened or holds no line
// information, a run-time error inside a lookup, and a failed first line of
// a report, each leaving plain lines behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "runtime/lineinfounit.h"
#include "runtime/runerror.h"
#include "tests/lineinfounit/lookup.h"
#include "tests/support/bounded.h"
#include "tests/support/childcheck.h"
#include "tests/support/process.h"
#include "tests/support/runtime.h"
#include "tests/support/tools.h"

namespace {

// The ForgedStack page holds three frames returning to 0xF0, 0xF1, 0xF2.
Frame* ForgedChain(ForgedStack& s)
{
    SetFrame(s.At(0), s.At(64), 0xF0);
    SetFrame(s.At(64), s.At(128), 0xF1);
    SetFrame(s.At(128), nullptr, 0xF2);
    return s.At(0);
}

TEST(GetLineInfo, SourceThatCannotBeOpenedGivesPlainLinesForGood)
{
    CheckedRun r = RunCheckedInChild([] {
        StartLineInfo("/nonexistent/tovrax");
        BoundedString routine, source;
        int32_t line;
        bool found = GetLineInfo(reinterpret_cast<void*>(0x10), routine, source, line);
        CHILD_CHECK(!found, "a source that cannot be opened names a line");
        CHILD_CHECK(routine.len == 0, "a failed lookup names the routine \"" + Str(routine) + "\"");
        CHILD_CHECK(source.len == 0, "a failed lookup names the source \"" + Str(source) + "\"");
        CHILD_CHECK(line == 0, "a failed lookup names line " + std::to_string(line));
        ForgedStack s;
        HandleErrorAddrFrame(106, reinterpret_cast<void*>(0x50), ForgedChain(s));
    });
    EXPECT_EQ(r.status, 106) << r.failed;
    EXPECT_EQ(Lines(r), (std::vector<std::string>{Header(106, 0x50), Plain(0x50), Plain(0xF0), Plain(0xF1),
                                                  Plain(0xF2), ""}));
}

// Opened but holding neither line information nor symbols (a hosted
// build's dynamic symbols removed too): unusable, even once a good file
// would be at hand.
TEST(GetLineInfo, ImageWithoutLineInformationOrSymbolsIsUnusableForGood)
{
    TempDir dir;
    std::string stripped = dir.File("stripped");
    ASSERT_EQ(std::system((ProgramTool("objcopy") + " --strip-all -R .dynsym -R .dynstr " +
                           ShellQuote(ProgramFile) + " " + ShellQuote(stripped))
                              .c_str()),
              0);
    CheckedRun r = RunCheckedInChild([&] {
        StartLineInfo(stripped.c_str());
        BoundedString routine, source;
        int32_t line;
        bool first = GetLineInfo(reinterpret_cast<void*>(0x10), routine, source, line);
        LineInfoTestSeams.file = ProgramFile.c_str();
        bool second = GetLineInfo(reinterpret_cast<void*>(0x10), routine, source, line);
        CHILD_CHECK(!first, "the image without line information or symbols names a line");
        CHILD_CHECK(!second, "a good file in its place names a line after the image without either");
        _exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.failed;
}

// Stripped of its debug sections, the program's symbol table names the
// routine alone, for the call before a return address: the main program's
// own start is a return address into the routine before it. An address no
// symbol holds is a lookup that found nothing. The line information is not
// looked for again, even once a good file would be at hand.
TEST(GetLineInfo, ImageWithSymbolsAloneNamesTheRoutineAlone)
{
    TempDir dir;
    std::string stripped = dir.File("stripped");
    ASSERT_EQ(std::system((ProgramTool("strip") + " --strip-debug -o " + ShellQuote(stripped) + " " +
                           ShellQuote(ProgramFile))
                              .c_str()),
              0);
    uint64_t start = 0, size = 0;
    MainProgram(start, size);
    ASSERT_GT(size, 1u);
    CheckedRun r = RunCheckedInChild([&] {
        StartLineInfo(stripped.c_str());
        CHILD_CHECK(RoutineAlone(start + 1) == "main", "inside main: \"" + RoutineAlone(start + 1) + "\"");
        CHILD_CHECK(RoutineAlone(start + size) == "main",
                    "main's last byte: \"" + RoutineAlone(start + size) + "\"");
        CHILD_CHECK(RoutineAlone(start) != "main", "main's start names main as the call before it");
        BoundedString routine, source;
        int32_t line;
        bool found = GetLineInfo(reinterpret_cast<void*>(0x10), routine, source, line);
        CHILD_CHECK(found && routine.len == 0, "an address no symbol holds: \"" + Str(routine) + "\"");
        LineInfoTestSeams.file = ProgramFile.c_str();
        CHILD_CHECK(!Named(start + 1), "the line information was looked for again");
        CHILD_CHECK(RoutineAlone(start + 1) == "main", "the good file's symbols do not name main");
        _exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.failed;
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

// A source that cannot be opened for the first line of a report but could
// be for a later one: the failed lookup left the plain formatter in the
// slot, so every later line, and every later report, stays plain.
TEST(GetLineInfo, FailedFirstLineLeavesThePlainFormForGood)
{
    uint64_t start = 0, size = 0;
    MainProgram(start, size);
    TempDir dir;
    std::string program = dir.File("tovrax");
    CheckedRun r = RunCheckedInChild([&] {
        StartLineInfo(program.c_str());
        BoundedString first = BackTraceStrFunc(reinterpret_cast<void*>(start + 1));
        std::filesystem::copy_file(ProgramFile, program);
        CHILD_CHECK(Str(first) == Plain(start + 1),
                    "the first line, with no file to read, is \"" + Str(first) + "\", not plain");
        CHILD_CHECK(Named(start + 1), "the lookup itself does not name main once the file is there");
        std::string second = Str(BackTraceStrFunc(reinterpret_cast<void*>(start + 2)));
        CHILD_CHECK(second == Plain(start + 2),
                    "a later line, with the file there, is \"" + second + "\", not plain");
        ForgedStack s;
        SetFrame(s.At(0), s.At(64), static_cast<uintptr_t>(start + 3));
        SetFrame(s.At(64), nullptr, static_cast<uintptr_t>(start + 4));
        HandleErrorAddrFrame(106, reinterpret_cast<void*>(start + 1), s.At(0));
    });
    EXPECT_EQ(r.status, 106) << r.failed;
    EXPECT_EQ(Lines(r), (std::vector<std::string>{Header(106, start + 1), Plain(start + 1), Plain(start + 3),
                                                  Plain(start + 4), ""}));
}

}  // namespace
