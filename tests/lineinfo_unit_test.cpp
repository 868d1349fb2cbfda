// Report lines from line information: the formatter's cases, the failure
// paths of a lookup, and an independent oracle for the lookup itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "lineinfo/lineinfo.h"
#include "runtime/inoutres.h"
#include "tests/support/bounded.h"
#include "runtime/lineinfounit.h"
#include "runtime/runerror.h"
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
        BoundedString line = FormatLine(reinterpret_cast<void*>(0x4011A0), Bounded(c.routine), Bounded(c.source), c.line);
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
    LineInfoFile = lineInfoFile;
}

const std::string kProgram = TOVRAX_DEFAULT_PROGRAM;

TEST(GetLineInfo, SourceThatCannotBeOpenedGivesPlainLinesForGood)
{
    RunResult r = RunInChild([] {
        StartLineInfo("/nonexistent/tovrax");
        BoundedString routine, source;
        int32_t line;
        if (GetLineInfo(reinterpret_cast<void*>(0x10), routine, source, line) || routine.len || source.len || line)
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
    ASSERT_EQ(std::system((ProgramTool("objcopy") + " --strip-debug " + ShellQuote(kProgram) + " " + ShellQuote(stripped)).c_str()), 0);
    RunResult r = RunInChild([&] {
        StartLineInfo(stripped.c_str());
        BoundedString routine, source;
        int32_t line;
        bool first = GetLineInfo(reinterpret_cast<void*>(0x10), routine, source, line);
        LineInfoFile = kProgram.c_str();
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
        StartLineInfo(kProgram.c_str());
        LineInfoProbe = [](void*) { HandleErrorAddrFrame(7, reinterpret_cast<void*>(0x77), nullptr); };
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
        StartLineInfo(kProgram.c_str());
        LineInfoProbe = [](void* address) {
            if (reinterpret_cast<uintptr_t>(address) == 0xF1)
                HandleErrorAddrFrame(7, address, nullptr);
        };
        ForgedStack s;
        HandleErrorAddrFrame(106, reinterpret_cast<void*>(0x50), ForgedChain(s));
    });
    EXPECT_EQ(r.status, 106);
    EXPECT_EQ(Lines(r), (std::vector<std::string>{Header(106, 0x50), Plain(0x50), Plain(0xF0), ""}));
}

// The link-time address and size of the main program in the program.
void MainProgram(uint64_t& start, uint64_t& size)
{
    start = size = 0;
    for (const Symbol& s : ReadSymbols(ProgramTool("nm"), kProgram))
        if (s.name == "_ZN7program4mainEv") {
            start = s.address;
            size = s.size;
        }
}

TEST(GetLineInfo, AgreesWithAddr2LineOverTheMainProgram)
{
    uint64_t start = 0, size = 0;
    MainProgram(start, size);
    ASSERT_NE(size, 0u) << "main program not found in " << kProgram;
    std::vector<uint64_t> returns, before;
    for (uint64_t a = start + 1; a <= start + size; a++) {
        returns.push_back(a);
        before.push_back(a - 1);
    }
    std::vector<OracleAnswer> expected = AskAddr2line(ProgramTool("addr2line"), kProgram, before);
    ASSERT_EQ(expected.size(), returns.size());
    LineInfoFile = kProgram.c_str();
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
    LineInfoFile = nullptr;
    EXPECT_GT(compared, 100);
}

}  // namespace
