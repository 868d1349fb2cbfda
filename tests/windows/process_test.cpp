// tovrax.exe and the probe run as child processes: what only Windows shows
// (sharing, 32-bit exit codes, the report through a pipe) and the report of
// processor faults.
#include "tests/windows/win32.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/windows/support.h"

namespace {

const std::string Hex = "\\$([0-9A-F]{16})";

// Header, the error's address again, then `walked` lines of the frame walk
// (up to `walked + mayAdd`) and the empty line. An address line may name its
// routine and source line.
void ExpectReportShape(const std::string& out, uint32_t code, int walked, int mayAdd = 0)
{
    const std::string rest = "[^\r\n]*\r\n";
    std::string pattern = "Runtime error " + std::to_string(code) + " at " + Hex + "\r\n  \\$\\1" + rest;
    for (int i = 0; i < walked; i++)
        pattern += "  " + Hex + rest;
    for (int i = 0; i < mayAdd; i++)
        pattern += "(?:  " + Hex + rest + ")?";
    pattern += "\r\n";
    EXPECT_TRUE(std::regex_match(out, std::regex(pattern))) << out;
}

ChildResult Probe(const std::string& which)
{
    ScratchDir dir;
    return RunChild("tovrax_probe.exe", {which}, dir.path);
}

TEST(Program, SolvesInADirectoryOfItsOwn)
{
    ScratchDir dir;
    WriteFile(dir.File("tovrax.in"), "1 2 3 4");
    ChildResult r = RunChild("tovrax.exe", {}, dir.path);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir.File("tovrax.out")), "2");
}

// The report reaches a pipe byte for byte, with CR LF line ends: the failing
// check in main, then the start-up routine.
TEST(Program, ReportThroughAPipeHasCrLf)
{
    ScratchDir dir;
    ChildResult r = RunChild("tovrax.exe", {}, dir.path);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 2u);
    ExpectReportShape(r.out, 2, 1);
    EXPECT_EQ(r.out.find("\r\r"), std::string::npos);
    EXPECT_FALSE(PathExists(dir.File("tovrax.out")));
}

TEST(Program, InputThatIsADirectoryFailsWith5)
{
    ScratchDir dir;
    CreateDirectoryA(dir.File("tovrax.in").c_str(), nullptr);
    ChildResult r = RunChild("tovrax.exe", {}, dir.path);
    EXPECT_EQ(r.status, 5u);
    ExpectReportShape(r.out, 5, 1);
}

// Another process holds the input open for writing and shares nothing: the
// open fails with a sharing violation (32), reported as 5.
TEST(Program, SharingViolationOnTheInputIs5)
{
    ScratchDir dir;
    WriteFile(dir.File("tovrax.in"), "1 2 3 4");
    HANDLE held = CreateFileA(dir.File("tovrax.in").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ChildResult r = RunChild("tovrax.exe", {}, dir.path);
    CloseHandle(held);
    EXPECT_EQ(r.status, 5u);
    ExpectReportShape(r.out, 5, 1);
    EXPECT_FALSE(PathExists(dir.File("tovrax.out")));

    r = RunChild("tovrax.exe", {}, dir.path);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(ReadFile(dir.File("tovrax.out")), "2");
}

// While the program runs, others may read its files but not write them.
TEST(Program, OutputHeldWithoutWriteSharingIs5)
{
    ScratchDir dir;
    WriteFile(dir.File("tovrax.in"), "1 2 3 4");
    WriteFile(dir.File("tovrax.out"), "x");
    HANDLE held = CreateFileA(dir.File("tovrax.out").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ChildResult r = RunChild("tovrax.exe", {}, dir.path);
    CloseHandle(held);
    EXPECT_EQ(r.status, 5u);
    EXPECT_EQ(ReadFile(dir.File("tovrax.out")), "x");
}

// An OS error outside the mapping table is the exit status as it is, a
// 16-bit number that reaches a parent whole: "tovrax.out" mapped by another
// process cannot be truncated (ERROR_USER_MAPPED_FILE, 1224).
TEST(Program, MappedOutputEndsWithTheWhole1224)
{
    ScratchDir dir;
    WriteFile(dir.File("tovrax.in"), "1 2 3 4");
    WriteFile(dir.File("tovrax.out"), "x");
    HANDLE file = CreateFileA(dir.File("tovrax.out").c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    ChildResult r = RunChild("tovrax.exe", {}, dir.path);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    CloseHandle(file);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 1224u);
    ExpectReportShape(r.out, 1224, 1);
    EXPECT_EQ(ReadFile(dir.File("tovrax.out")), "x");
}

// Another process holds tovrax.exe open with delete access, sharing reads
// and deletion: the program still maps its own image, and its report names
// the same lines as without the holder.
TEST(Program, ReportNamesLinesWhileTheProgramIsHeldForDeletion)
{
    ScratchDir dir;
    WriteFile(dir.File("tovrax.in"), "1 2 3 4x");
    ChildResult free = RunChild("tovrax.exe", {}, dir.path);
    EXPECT_EQ(free.status, 106u);
    EXPECT_NE(free.out.find(" line "), std::string::npos) << free.out;

    HANDLE held = CreateFileA((HomeDir() + "tovrax.exe").c_str(), DELETE | GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ChildResult r = RunChild("tovrax.exe", {}, dir.path);
    CloseHandle(held);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 106u);
    EXPECT_EQ(r.out, free.out);
}

// Whatever standard output the parent hands over, the exit status is the
// error number and the named files hold what they should; the report
// reaches a pipe or a file byte for byte.
struct StandardOutput : ::testing::TestWithParam<ChildOut> {};

TEST_P(StandardOutput, KeepsTheStatusAndTheFiles)
{
    ChildOut out = GetParam();
    bool collected = out == ChildOut::Pipe || out == ChildOut::File;
    ScratchDir dir;
    WriteFile(dir.File("tovrax.in"), "1 2 3 4x");
    ChildResult r = RunChild("tovrax.exe", {}, dir.path, out);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 106u);
    if (collected)
        ExpectReportShape(r.out, 106, 1);
    EXPECT_EQ(ReadFile(dir.File("tovrax.out")), "");
    EXPECT_EQ(ReadFile(dir.File("tovrax.in")), "1 2 3 4x");

    WriteFile(dir.File("tovrax.in"), "1 2 3 4");
    r = RunChild("tovrax.exe", {}, dir.path, out);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir.File("tovrax.out")), "2");
}

INSTANTIATE_TEST_SUITE_P(Handles, StandardOutput,
                         ::testing::Values(ChildOut::Pipe, ChildOut::File, ChildOut::Nul, ChildOut::Null,
                                           ChildOut::Invalid, ChildOut::ReaderGone),
                         [](const ::testing::TestParamInfo<ChildOut>& p) { return ChildOutName(p.param); });

// A standard output value that is not open in the process is no standard
// handle: "tovrax.out", opened under the same value, is a plain file, and
// the report does not end up in it.
TEST(StaleHandle, IsNotTakenForTheOutputFile)
{
    ScratchDir dir;
    WriteFile(dir.File("tovrax.in"), "1 2 3 4x");
    ChildResult r = RunChild("tovrax_stalestart.exe", {}, dir.path);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 106u);
    EXPECT_EQ(ReadFile(dir.File("tovrax.out")), "");

    WriteFile(dir.File("tovrax.in"), "1 2 3 4");
    r = RunChild("tovrax_stalestart.exe", {}, dir.path);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(ReadFile(dir.File("tovrax.out")), "2");
}

// A routine of another module that reads memory it cannot be sure of and
// takes the fault with a handler of its own gets its answer: the fault is
// not the program's, and the run goes on to its result.
TEST(OutsideFault, TakenByItsOwnHandlerLeavesTheRunAlone)
{
    ScratchDir dir;
    WriteFile(dir.File("tovrax.in"), "1 2 3 4");
    ChildResult r = RunChild("tovrax_hookedstart.exe", {}, dir.path);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.out, "unreadable\r\n");
    EXPECT_EQ(ReadFile(dir.File("tovrax.out")), "2");
}

// A standard output whose file type the OS does not know, with no error, is
// open: the report reaches it, and a good run writes nothing there.
TEST(UnknownTypeOutput, StillGetsTheReport)
{
    ScratchDir dir;
    ChildResult r = RunChild("tovrax_hookedstart.exe", {"filetype"}, dir.path);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 2u);
    ExpectReportShape(r.out, 2, 1);

    WriteFile(dir.File("tovrax.in"), "1 2 3 4");
    r = RunChild("tovrax_hookedstart.exe", {"filetype"}, dir.path);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir.File("tovrax.out")), "2");
}

// A read-only "tovrax.out" cannot be rewritten: access denied, 5, and the
// file keeps its contents.
TEST(Program, ReadOnlyOutputIs5)
{
    ScratchDir dir;
    WriteFile(dir.File("tovrax.in"), "1 2 3 4");
    WriteFile(dir.File("tovrax.out"), "x");
    ASSERT_TRUE(SetFileAttributesA(dir.File("tovrax.out").c_str(), FILE_ATTRIBUTE_READONLY));
    HANDLE probe = CreateFileA(dir.File("tovrax.out").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        SetFileAttributesA(dir.File("tovrax.out").c_str(), FILE_ATTRIBUTE_NORMAL);
        GTEST_SKIP() << "this user may write read-only files (root under Wine): run as another user";
    }
    ChildResult r = RunChild("tovrax.exe", {}, dir.path);
    SetFileAttributesA(dir.File("tovrax.out").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(r.status, 5u);
    ExpectReportShape(r.out, 5, 1);
    EXPECT_EQ(ReadFile(dir.File("tovrax.out")), "x");
}

TEST(Exit, StatusKeepsAll32Bits)
{
    ChildResult r = Probe("exit");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 70000u);
    EXPECT_EQ(Probe("negative").status, 0xFFFFFFFEu);
}

// Each fault is reported with its code and the frame the probe faulted in.
TEST(Faults, ProcessorFaultsBecomeRunTimeErrors)
{
    // A small routine that faults may set up no frame of its own (an
    // optimised one does not): when it has one, the walk names its caller
    // too, one line more (mayAdd).
    struct Case {
        const char* probe;
        uint32_t code;
        int walked, mayAdd;
    } cases[] = {
        {"access", 216, 1, 1},
        {"illegal", 216, 1, 1},
        {"privileged", 216, 1, 1},
        {"divide", 200, 1, 1},
        // A routine with a frame of its own: the walk names its caller too.
        {"float", 207, 2, 0},
        // The report after a stack overflow runs on a stack of its own; the
        // walk stops after 9 lines on a standard handle.
        {"stack", 202, 9, 0},
        // A stack overflow in code outside the image, passed on and made a
        // run-time error by the top-level filter: the walk starts at the
        // probe's routine that called that code.
        {"outsidestack", 202, 9, 0},
        // A fault in that walk ends it; the status stays the overflow's.
        {"stackwalk", 202, 0, 0},
        // An in-page error (a mapped file whose device failed) is a fault
        // too: in the walk after a failed check it ends the walk.
        {"inpagewalk", 2, 0, 0},
    };
    for (const Case& c : cases) {
        ChildResult r = Probe(c.probe);
        EXPECT_EQ(r.status, c.code) << c.probe;
        ExpectReportShape(r.out, c.code, c.walked, c.mayAdd);
    }
}

// Standard output redirected to a file is still a device: the walk stops
// after 9 lines there too.
TEST(Faults, WalkIntoAFileStopsAfterNineLines)
{
    ScratchDir dir;
    ChildResult r = RunChild("tovrax_probe.exe", {"stack"}, dir.path, ChildOut::File);
    EXPECT_EQ(r.status, 202u);
    ExpectReportShape(r.out, 202, 9);
}

// Each report faults again outside the guard: after the first report's
// header, one header per fault, and the 16th fault after the first ends
// the process with the fault's code.
TEST(Faults, RepeatedFaultsInTheReportEndTheProcess)
{
    ChildResult r = Probe("refault");
    EXPECT_EQ(r.status, 216u);
    EXPECT_EQ(r.out.rfind("Runtime error 106 at $0000000000000060\r\n", 0), 0u) << r.out;
    std::regex header("Runtime error 216 at " + Hex + "\r\n");
    auto found = std::sregex_iterator(r.out.begin(), r.out.end(), header);
    EXPECT_EQ(std::distance(found, std::sregex_iterator()), 16) << r.out;
}

// The probe's cases that end with a status of their own and either exact
// output or a report of that status.
struct ProbeCase {
    const char* name;   // the test's name
    const char* probe;  // the probe's case
    uint32_t status;
    uint32_t wineStatus;  // the status under Wine where it differs, or 0
    // Standard output holds exactly `out`; when that is null, the report of
    // the status with `walked` lines of the frame walk (up to walked + mayAdd).
    const char* out;
    int walked, mayAdd;
};

const ProbeCase ProbeCases[] = {
    // An exception that is no processor fault goes to the next handler.
    {"UnknownExceptionsArePassedOn", "unknown", 77, 0, "passed on\r\n", 0, 0},
    // An exception that no handler takes ends the process with its code, all
    // 32 bits, and nothing else: no debugger or error box is started, which
    // would write to the inherited standard output (under Wine) or wait for a
    // person.
    {"UnhandledExceptionEndsTheProcessWithItsCode", "unhandled", 0xE0001234u, 0, "", 0, 0},
    // Windows reports a quotient that does not fit as an integer overflow
    // (215); Wine reports it as a division by zero (200), as POSIX systems do.
    {"DivideOverflowIs215", "overflow", 215, 200, nullptr, 1, 1},
    // A fault and a run-time error inside the guard both end the guarded
    // routine early; the guard can be entered again afterwards.
    {"GuardFaultsAndErrorsReturnFalse", "guard", 0, 0,
     "finish true\r\nfault false\r\nout of guard\r\nerror false\r\nfault false\r\nfinish true\r\n", 0, 0},
    // The walk faults on its first frame: the report ends there, and the exit
    // status is the error's.
    {"GuardUnreadableFrameEndsTheWalk", "badframe", 204, 0,
     "Runtime error 204 at $0000000000005678\r\n  $0000000000005678\r\n\r\n", 0, 0},
    // A failed check two calls below the main program: its caller, the main
    // program and the start-up routine follow the error's address.
    {"FramesWalkFollowsEveryCaller", "nested", 2, 0, nullptr, 3, 0},
};

// A failing case is named by the probe's case, not by the record's bytes.
void PrintTo(const ProbeCase& c, std::ostream* os)
{
    *os << c.probe;
}

struct ProbeOutcome : ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeOutcome, StatusAndOutput)
{
    const ProbeCase& c = GetParam();
    uint32_t expected = UnderWine() && c.wineStatus != 0 ? c.wineStatus : c.status;
    ChildResult r = Probe(c.probe);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, expected);
    if (c.out != nullptr)
        EXPECT_EQ(r.out, c.out);
    else
        ExpectReportShape(r.out, expected, c.walked, c.mayAdd);
}

INSTANTIATE_TEST_SUITE_P(Probe, ProbeOutcome, ::testing::ValuesIn(ProbeCases),
                         [](const ::testing::TestParamInfo<ProbeCase>& p) { return p.param.name; });

}  // namespace
