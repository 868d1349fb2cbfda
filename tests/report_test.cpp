// Run-time errors, the report and the guarded frame walk, each in a child
// process so that the exit sequence really ends it.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "runtime/inoutres.h"
#include "runtime/runerror.h"
#include "tests/support/process.h"
#include "tests/support/runtime.h"
#include "textio/os.h"
#include "textio/textio.h"

namespace {

TEST(Report, WalkEndsQuietlyAtAnUnreadableFrame)
{
    ForgedStack s;
    Frame* a = ChainIntoUnmapped(s);
    RunResult r = RunInChild([&] {
        StartRunTime();
        HandleErrorAddrFrame(216, reinterpret_cast<void*>(0x1234), a);
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 216);
    EXPECT_EQ(Lines(r),
              (std::vector<std::string>{Header(216, 0x1234), Plain(0x1234), Plain(0xA1), Plain(0xB2), ""}));
}

// The walk ends at a frame it must not follow: one at or below the frame
// before it, one naming itself, a null return address (nothing printed for
// that frame) or a null caller frame.
TEST(Report, WalkStopsAtAFrameItMustNotFollow)
{
    ForgedStack s;
    Frame* lower = s.At(64);
    Frame* a = s.At(128);
    Frame* self = s.At(256);
    Frame* b = s.At(320);
    Frame* nullReturn = s.At(384);
    Frame* last = s.At(448);
    SetFrame(a, lower, 0xA1);
    SetFrame(lower, s.At(512), 0xC3);
    SetFrame(self, self, 0xD4);
    SetFrame(b, nullReturn, 0xB1);
    SetFrame(nullReturn, last, 0);
    SetFrame(last, nullptr, 0xC5);
    struct Case {
        const char* name;
        Frame* start;
        std::vector<uintptr_t> printed;
    } cases[] = {
        {"caller frame below", a, {0xA1}},
        {"frame naming itself", self, {0xD4}},
        {"null return address", b, {0xB1}},
        {"null caller frame", last, {0xC5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = RunInChild([&] {
            StartRunTime();
            HandleErrorAddrFrame(5, reinterpret_cast<void*>(0x10), c.start);
        });
        std::vector<std::string> expected{Header(5, 0x10), Plain(0x10)};
        for (uintptr_t p : c.printed)
            expected.push_back(Plain(p));
        expected.push_back("");
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(Lines(r), expected);
    }
}

// 9 lines at most on a device, 257 on a file.
TEST(Report, WalkDepthLimits)
{
    const size_t count = 300;
    // Two words a frame, with room on either side of each frame pointer.
    std::vector<uintptr_t> words(2 * (count + 1) + 16);
    auto frame = [&](size_t i) { return reinterpret_cast<Frame*>(&words[8 + 2 * i]); };
    for (size_t i = 0; i < count; i++)
        SetFrame(frame(i), frame(i + 1), 0x1000 + i);
    SetFrame(frame(count), nullptr, 0);

    RunResult r = RunInChild([&] {
        StartRunTime();
        HandleErrorAddrFrame(3, reinterpret_cast<void*>(0x30), frame(0));
    });
    std::vector<std::string> lines = Lines(r);
    ASSERT_EQ(lines.size(), 2u + 9u + 1u);
    EXPECT_EQ(lines[10], Plain(0x1008));

    TempDir dir;
    TextRec file;
    Assign(file, dir.File("walk").c_str());
    InOutRes = 0;
    Rewrite(file);
    ASSERT_EQ(InOutRes, 0);
    Dump_Stack(file, frame(0));
    Close(file);
    std::vector<std::string> fileLines;
    ASSERT_TRUE(SplitCrLf(ReadFile(dir.File("walk")), fileLines));
    EXPECT_EQ(fileLines.size(), 257u);
    EXPECT_EQ(fileLines.back(), Plain(0x1000 + 256));
}

[[gnu::noinline]] void CheckThatFails()
{
    InOutRes = 106;
    IOCheck();
    InOutRes = 0;
}

// The error is reported just after the check, inside its caller.
TEST(Report, IOCheckReportsItsReturnAddress)
{
    RunResult r = RunInChild([] {
        StartRunTime();
        IOCheck();  // nothing pending: returns
        CheckThatFails();
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 106);
    std::vector<std::string> lines = Lines(r);
    ASSERT_GE(lines.size(), 4u);
    uintptr_t at = std::stoull(lines[0].substr(lines[0].find('$') + 1), nullptr, 16);
    uintptr_t fn = reinterpret_cast<uintptr_t>(&CheckThatFails);
    EXPECT_GT(at, fn);
    EXPECT_LT(at, fn + 64);
    EXPECT_EQ(lines[0], Header(106, at));
    EXPECT_EQ(lines[1], Plain(at));
    EXPECT_EQ(lines.back(), "");
    EXPECT_LE(lines.size(), 2u + 9u + 1u);
}

// A report that cannot be written is lost; the exit status is kept.
TEST(Report, UnwritableStandardOutputKeepsTheStatus)
{
    for (StdoutMode mode : {StdoutMode::DevFull, StdoutMode::Closed, StdoutMode::BrokenPipe}) {
        RunResult r = RunInChild(
            [] {
                StartRunTime();
                HandleErrorAddrFrame(106, reinterpret_cast<void*>(0x40), nullptr);
            },
            mode);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 106);
        EXPECT_EQ(r.out, "");
    }
}

BoundedString RaisingFormatter(void* address)
{
    BackTraceStrFunc = SysBackTraceStr;
    HandleErrorAddrFrame(7, reinterpret_cast<void*>(0x77), nullptr);
    return SysBackTraceStr(address);
}

BoundedString RaisingOnFrames(void* address)
{
    if (reinterpret_cast<uintptr_t>(address) == 0xF1)
        HandleErrorAddrFrame(9, address, nullptr);
    return SysBackTraceStr(address);
}

// A run-time error while the first address line is formatted starts a
// second report after the first one's header; during the walk it only
// ends the walk.
TEST(Report, NestedErrors)
{
    ForgedStack s;
    Frame* a = s.At(0);
    SetFrame(a, s.At(64), 0xF0);
    SetFrame(s.At(64), s.At(128), 0xF1);
    SetFrame(s.At(128), nullptr, 0xF2);

    RunResult first = RunInChild([&] {
        StartRunTime();
        BackTraceStrFunc = RaisingFormatter;
        HandleErrorAddrFrame(106, reinterpret_cast<void*>(0x50), a);
    });
    EXPECT_EQ(first.status, 7);
    EXPECT_EQ(Lines(first), (std::vector<std::string>{Header(106, 0x50), Header(7, 0x77), Plain(0x77), ""}));

    RunResult walk = RunInChild([&] {
        StartRunTime();
        BackTraceStrFunc = RaisingOnFrames;
        HandleErrorAddrFrame(106, reinterpret_cast<void*>(0x50), a);
    });
    EXPECT_EQ(walk.status, 106);
    EXPECT_EQ(Lines(walk), (std::vector<std::string>{Header(106, 0x50), Plain(0x50), Plain(0xF0), ""}));
}

volatile int Zero = 0;
volatile int* volatile NullPointer = nullptr;

[[gnu::noinline]] int Recurse(int depth)
{
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    return depth < (1 << 30) ? Recurse(depth + 1) + pad[0] : 0;
}

// Processor faults become run-time errors at the faulting instruction. An
// operation the processor does not fault on (integer division by zero on
// AArch64 and RISC-V) goes on as the program's own code.
TEST(Faults, BecomeRunTimeErrors)
{
    struct Case {
        const char* name;
        void (*fault)();
        int code;
        bool traps;  // whether the processor faults at all
    } cases[] = {
        {"access violation", [] { *NullPointer = 1; }, 216, true},
        {"integer division by zero", [] { Zero = 10 / Zero; }, 200, IntegerDivisionTraps()},
        {"stack overflow", [] { Recurse(0); }, 202, true},
        {"illegal instruction", [] { __builtin_trap(); }, 216, true},
    };
    for (const Case& c : cases) {
        RunResult r = RunInChild([&] {
            StartRunTime();
            c.fault();
            _exit(0);
        });
        ASSERT_TRUE(r.exited) << c.name;
        if (!c.traps) {
            EXPECT_EQ(r.status, 0) << c.name << ": " << r.out;
            continue;
        }
        EXPECT_EQ(r.status, c.code) << c.name;
        std::vector<std::string> lines = Lines(r);
        ASSERT_GE(lines.size(), 3u) << c.name;
        EXPECT_EQ(lines[0].rfind("Runtime error " + std::to_string(c.code) + " at $", 0), 0u) << c.name;
        EXPECT_EQ(lines.back(), "") << c.name;
    }
}

BoundedString FaultingFormatter(void*)
{
    *NullPointer = 1;
    return BoundedString{};
}

// A report that faults again and again outside the guard still ends with
// an exit status, not a signal.
TEST(Faults, RepeatedFaultsInTheReportEndTheProcess)
{
    RunResult r = RunInChild([] {
        StartRunTime();
        BackTraceStrFunc = FaultingFormatter;
        HandleErrorAddrFrame(106, reinterpret_cast<void*>(0x60), nullptr);
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 216);
    EXPECT_EQ(r.out.rfind(Header(106, 0x60), 0), 0u);
    size_t headers = 0;
    for (size_t at = r.out.find("Runtime error "); at != std::string::npos;
         at = r.out.find("Runtime error ", at + 1))
        headers++;
    EXPECT_EQ(headers, 1u + 16u) << "the first report, then one per fault until the limit";
}

TEST(Report, HexStrIsSixteenUpperCaseDigits)
{
    struct Case {
        uint64_t v;
        const char* s;
    } cases[] = {{0, "0000000000000000"}, {0xabcdef, "0000000000ABCDEF"}, {UINT64_MAX, "FFFFFFFFFFFFFFFF"}};
    for (const Case& c : cases) {
        BoundedString h = HexStr(c.v);
        EXPECT_EQ(std::string(h.text, h.len), c.s);
    }
}

}  // namespace
