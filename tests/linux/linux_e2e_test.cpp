// The built program under conditions only a Linux process meets: resource
// limits, one file under two names, system calls the kernel refuses, and
// signals sent by other processes.
// Each case runs the program in a fresh directory as a user would.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <regex>
#include <sched.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/refuse.h"
#include "tests/support/report.h"

namespace {

// Runs the program in dir with its standard output a pipe, or the file
// stdoutFile, and its written files limited to fileLimit bytes (< 0: no
// limit). No core file is written. whileRunning, if given, gets the
// program's process id while it runs.
RunResult Launch(const std::string& dir, long fileLimit, const std::string& stdoutFile = "",
                 std::function<void(int)> whileRunning = nullptr)
{
    RunOptions o;
    o.dir = dir;
    if (!stdoutFile.empty()) {
        o.out = StdoutMode::File;
        o.outFile = stdoutFile;
    }
    o.childSetup = [fileLimit] {
        rlimit core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
        if (fileLimit >= 0) {
            rlimit fsize{static_cast<rlim_t>(fileLimit), static_cast<rlim_t>(fileLimit)};
            setrlimit(RLIMIT_FSIZE, &fsize);
        }
        return true;
    };
    o.whileRunning = std::move(whileRunning);
    return RunProgram(o);
}

// A whole report for code: header, address line, start-up line, empty line.
void ExpectReportFor(const RunResult& o, int code)
{
    ASSERT_TRUE(o.exited) << "ended by signal " << o.signal;
    EXPECT_EQ(o.status, code);
    std::vector<std::string> lines;
    ASSERT_TRUE(SplitCrLf(o.out, lines)) << o.out;
    ASSERT_EQ(lines.size(), 4u) << o.out;
    EXPECT_TRUE(
        std::regex_match(lines[0], std::regex("Runtime error " + std::to_string(code) + " at \\$[0-9A-F]{16}")))
        << lines[0];
    EXPECT_EQ(lines[3], "");
}

struct Linux : ::testing::Test {
    TempDir dir;
    std::string In() const { return dir.File("tovrax.in"); }
    std::string Out() const { return dir.File("tovrax.out"); }
    void SetUp() override
    {
        if (ProgramIsWindows())
            GTEST_SKIP() << "Linux process conditions; the Windows program runs under Wine";
    }
};

// ---- File-size limit ----

// A write over RLIMIT_FSIZE fails with EFBIG, like a full disk: 101 with
// the report, never death by SIGXFSZ.
TEST_F(Linux, OutputOverTheFileSizeLimitIs101)
{
    WriteFile(In(), "1 2 3 4");
    ExpectReportFor(Launch(dir.path, 0), 101);
    bool exists = false;
    EXPECT_EQ(ReadFile(Out(), &exists), "");
    EXPECT_TRUE(exists);
    EXPECT_EQ(ReadFile(In()), "1 2 3 4");
}

// Standard output a file under the limit too: the report is lost, cut short
// or whole, and the status is still the error number.
TEST_F(Linux, ReportIntoAFileOverTheLimitKeepsTheStatus)
{
    struct Case {
        const char* name;
        long limit;
        std::string input;  // empty: tovrax.in is missing
        int status;
        size_t kept;  // bytes of the report that reach the file
    } cases[] = {
        {"no room, missing input", 0, "", 2, 0},
        {"no room, output over the limit", 0, "1 2 3 4", 101, 0},
        {"room for ten bytes: a short write", 10, "", 2, 10},
    };
    std::string report = dir.File("report");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(In());
        if (!c.input.empty())
            WriteFile(In(), c.input);
        RunResult o = Launch(dir.path, c.limit, report);
        ASSERT_TRUE(o.exited) << "ended by signal " << o.signal;
        EXPECT_EQ(o.status, c.status);
        std::string kept = ReadFile(report);
        EXPECT_EQ(kept.size(), c.kept);
        EXPECT_EQ(kept, std::string("Runtime error " + std::to_string(c.status)).substr(0, c.kept));
    }
}

// ---- One file under two names ----

// tovrax.out names the file open as tovrax.in: Rewrite fails with 5 before
// anything is truncated, as the home platform's sharing rule makes it.
TEST_F(Linux, OutputThatIsTheInputFileFailsWith5)
{
    struct Case {
        const char* name;
        void (*link)(const std::string& in, const std::string& out);
    } cases[] = {
        {"hard link",
         [](const std::string& in, const std::string& out) { std::filesystem::create_hard_link(in, out); }},
        {"output a symlink to the input",
         [](const std::string&, const std::string& out) { std::filesystem::create_symlink("tovrax.in", out); }},
        {"input a symlink to the output",
         [](const std::string& in, const std::string& out) {
             std::filesystem::rename(in, out);
             std::filesystem::create_symlink("tovrax.out", in);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(In());
        std::filesystem::remove(Out());
        WriteFile(In(), "1 2 3 4");
        c.link(In(), Out());
        ExpectReportFor(Launch(dir.path, -1), 5);
        EXPECT_EQ(ReadFile(In()), "1 2 3 4");
        EXPECT_EQ(ReadFile(Out()), "1 2 3 4");
    }
}

// A copy is another file: it is replaced as usual.
TEST_F(Linux, OutputThatIsACopyOfTheInputIsReplaced)
{
    WriteFile(In(), "1 2 3 4");
    WriteFile(Out(), "1 2 3 4");
    RunResult o = Launch(dir.path, -1);
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(ReadFile(Out()), "2");
}

// ---- Refused system calls ----

// The program run with the given calls refused, in dir.
RunResult RunRefusing(const std::string& dir, const std::vector<Refusal>& refusals)
{
    RunOptions o;
    o.dir = dir;
    o.childSetup = [refusals] { return RefuseCalls(refusals); };
    return RunProgram(o);
}

const char* ErrnoName(int e)
{
    return e == ENOSYS ? "ENOSYS" : e == EPERM ? "EPERM" : e == EACCES ? "EACCES" : "?";
}

using Arrange = void (*)(const std::string& in, const std::string& out);

void HardLink(const std::string& in, const std::string& out)
{
    std::filesystem::create_hard_link(in, out);
}
void OutputLinksToInput(const std::string&, const std::string& out)
{
    std::filesystem::create_symlink("tovrax.in", out);
}
void InputLinksToOutput(const std::string& in, const std::string& out)
{
    std::filesystem::rename(in, out);
    std::filesystem::create_symlink("tovrax.out", in);
}
void SeparateFiles(const std::string&, const std::string& out)
{
    WriteFile(out, "old");
}
void InputIsADirectory(const std::string& in, const std::string& out)
{
    std::filesystem::remove(in);
    std::filesystem::create_directory(in);
    WriteFile(out, "old");
}
void InputIsMissing(const std::string& in, const std::string& out)
{
    std::filesystem::remove(in);
    WriteFile(out, "old");
}

struct RefusedCase {
    const char* name;
    Arrange arrange;  // after tovrax.in holds "1 2 3 4"
    int status;
    const char* marker;  // the failing check, named in the report
    const char* input;   // what tovrax.in then holds; null: not a file
    const char* output;  // what tovrax.out then holds
};

// Each case in a fresh pair of files; the report names its line only when
// the program's own image could be mapped.
void RunRefusedCase(const std::string& dir, const RefusedCase& c, const std::vector<Refusal>& refusals,
                    bool named)
{
    SCOPED_TRACE(c.name);
    std::string in = dir + "/tovrax.in", out = dir + "/tovrax.out";
    std::filesystem::remove_all(in);
    std::filesystem::remove(out);
    WriteFile(in, "1 2 3 4");
    c.arrange(in, out);
    RunResult r = RunRefusing(dir, refusals);
    ASSERT_NE(r.status, ChildSetupFailed) << "the filter could not be installed";
    if (c.status == 0) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
    } else {
        ExpectProgramReport(r, c.status, c.marker, named);
    }
    if (c.input != nullptr) {
        EXPECT_EQ(ReadFile(in), c.input);
    }
    EXPECT_EQ(ReadFile(out), c.output);
}

// A kernel before statx answers ENOSYS; a sandbox may answer EPERM or
// EACCES. fstat tells the program the same, so nothing changes: one file
// under two names is still refused untouched, a directory still fails at
// Reset, the report still names its line.
TEST_F(Linux, RefusedStatxFallsBackToFstat)
{
    const RefusedCase cases[] = {
        {"hard link", HardLink, 5, "rewrite", "1 2 3 4", "1 2 3 4"},
        {"output a symlink to the input", OutputLinksToInput, 5, "rewrite", "1 2 3 4", "1 2 3 4"},
        {"input a symlink to the output", InputLinksToOutput, 5, "rewrite", "1 2 3 4", "1 2 3 4"},
        {"directory tovrax.in", InputIsADirectory, 5, "reset", nullptr, "old"},
        {"missing input: the report names its line", InputIsMissing, 2, "reset", nullptr, "old"},
        {"separate files", SeparateFiles, 0, "", "1 2 3 4", "2"},
    };
    for (int e : {ENOSYS, EPERM, EACCES}) {
        SCOPED_TRACE(ErrnoName(e));
        for (const RefusedCase& c : cases)
            RunRefusedCase(dir.path, c, StatusRefusals(e, false), true);
    }
}

// With neither call, no file's identity is known: the input is refused at
// Reset (5) and tovrax.out is never opened, let alone truncated. The report
// is plain, as the program's image cannot be checked either.
TEST_F(Linux, NoStatusCallRefusesBeforeTruncating)
{
    if (!ProgramStartsAlone())
        GTEST_SKIP() << "an emulator's or a dynamic loader's own start needs fstat and newfstatat";
    const RefusedCase cases[] = {
        {"separate files", SeparateFiles, 5, "reset", "1 2 3 4", "old"},
        {"hard link", HardLink, 5, "reset", "1 2 3 4", "1 2 3 4"},
        {"output a symlink to the input", OutputLinksToInput, 5, "reset", "1 2 3 4", "1 2 3 4"},
    };
    for (int e : {ENOSYS, EPERM}) {
        SCOPED_TRACE(ErrnoName(e));
        for (const RefusedCase& c : cases)
            RunRefusedCase(dir.path, c, StatusRefusals(e, true), false);
    }
}

// The input's identity known, the output's not (the calls refused from its
// descriptor on: 0-2 standard, 3 the input, 4 the output): Rewrite refuses
// it untouched. The program's image, opened as 4 after that, is not known
// either: the report is plain.
TEST_F(Linux, OutputOfUnknownIdentityIsRefusedUntouched)
{
    if (!ProgramStartsAlone())
        GTEST_SKIP()
            << "under an emulator or a dynamic loader the program's descriptors are not known in advance";
    std::vector<Refusal> refusals;
    for (Refusal r : StatusRefusals(EPERM, true)) {
        r.minFd = 4;
        refusals.push_back(r);
    }
    const RefusedCase cases[] = {
        {"separate files", SeparateFiles, 5, "rewrite", "1 2 3 4", "old"},
        {"hard link", HardLink, 5, "rewrite", "1 2 3 4", "1 2 3 4"},
    };
    for (const RefusedCase& c : cases)
        RunRefusedCase(dir.path, c, refusals, false);
}

// A file system may report a failed write only when the file is closed
// (network file systems do: EIO, ENOSPC, EDQUOT). For tovrax.out that is a
// failed transfer, 101, at the check after its Close; a failed close of the
// input is no error. Every close of a descriptor from 10 on fails here, and
// descriptors 4 to 9 are taken before the program starts, so its files open
// as 3 (kept free for an emulator's loader, whose closes must succeed) and
// 10, or both from 10 on.
TEST_F(Linux, FailedCloseOfTheOutputIs101)
{
    struct Case {
        const char* name;
        int firstTaken;  // descriptors firstTaken to 9 are taken
    } cases[] = {{"the output's close fails", 4}, {"both closes fail", 3}};
    WriteFile(In(), "1 2 3 4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.firstTaken == 3 && !ProgramStartsAlone()) {
            std::printf(
                "skipped: %s (an emulator's or a dynamic loader's own closes need a descriptor below 10)\n",
                c.name);
            continue;
        }
        for (int e : {EIO, ENOSPC, EDQUOT}) {
            SCOPED_TRACE(e);
            std::filesystem::remove(Out());
            RunOptions o;
            o.dir = dir.path;
            o.childSetup = [&c, e] {
                close(3);  // a descriptor the test runner may have left open
                for (int fd = c.firstTaken; fd < 10; fd++)
                    if (dup2(2, fd) != fd)
                        return false;
                return RefuseCalls({{SYS_close, e, 10}});
            };
            ExpectProgramReport(RunProgram(o), 101, "close G");
            EXPECT_EQ(ReadFile(Out()), "2") << "the digit was written before the close";
            EXPECT_EQ(ReadFile(In()), "1 2 3 4");
        }
    }
}

// A truncation the kernel refuses (EIO from a failing device, EPERM, or
// any other error) fails Rewrite with that error's code, and tovrax.out
// keeps every byte it had: the digit is never written over the start of the
// old content, with the rest of it left behind.
TEST_F(Linux, RefusedTruncationLeavesTheOutputAsItWas)
{
    struct Case {
        int errnum;
        int status;
    } cases[] = {{EIO, 160}, {EPERM, 5}, {EINVAL, 162}};
    WriteFile(In(), "1 2 3 4");
    for (const Case& c : cases) {
        SCOPED_TRACE(strerror(c.errnum));
        WriteFile(Out(), "old content, longer than a digit");
        RunOptions o;
        o.dir = dir.path;
        int e = c.errnum;
        o.childSetup = [e] { return RefuseCalls({{SYS_ftruncate, e}}); };
        RunResult r = RunProgram(o);
        ASSERT_NE(r.status, ChildSetupFailed) << "the filter could not be installed";
        ExpectProgramReport(r, c.status, "rewrite");
        EXPECT_EQ(ReadFile(Out()), "old content, longer than a digit");
        EXPECT_EQ(ReadFile(In()), "1 2 3 4");
    }
}

// Refused calls of the process's own set-up and end. exit_group refused:
// exit ends the one thread, and so the process. rt_sigaction refused:
// SIGXFSZ and SIGPIPE are blocked instead of ignored, so a write over the
// file-size limit or into a closed pipe still fails with a code rather than
// ending the process by the signal.
TEST_F(Linux, RefusedProcessCallsKeepTheStatus)
{
    if (!ProgramStartsAlone())
        GTEST_SKIP()
            << "an emulator or a sanitizer's run-time makes these calls for itself: refused, it cannot "
               "start or end";
    struct Case {
        const char* name;
        long call;
        std::string input;  // empty: tovrax.in is missing
        long fileLimit;     // < 0: none
        StdoutMode out;
        int status;
        const char* output;  // what tovrax.out then holds; null: absent
    } cases[] = {
        {"exit_group", SYS_exit_group, "1 2 3 4", -1, StdoutMode::Pipe, 0, "2"},
        {"exit_group, after a report", SYS_exit_group, "", -1, StdoutMode::Pipe, 2, nullptr},
        {"rt_sigaction, output over the file-size limit", SYS_rt_sigaction, "1 2 3 4", 0, StdoutMode::Pipe, 101,
         ""},
        {"rt_sigaction, report into a closed pipe", SYS_rt_sigaction, "", -1, StdoutMode::BrokenPipe, 2,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(In());
        std::filesystem::remove(Out());
        if (!c.input.empty())
            WriteFile(In(), c.input);
        RunOptions o;
        o.dir = dir.path;
        o.out = c.out;
        o.timeout = 10;
        long call = c.call, limit = c.fileLimit;
        o.childSetup = [call, limit] {
            rlimit core{0, 0};
            setrlimit(RLIMIT_CORE, &core);
            if (limit >= 0) {
                rlimit fsize{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
                setrlimit(RLIMIT_FSIZE, &fsize);
            }
            return RefuseCalls({{call, EPERM}});
        };
        RunResult r = RunProgram(o);
        EXPECT_TRUE(r.exited) << "ended by a signal or the timeout";
        EXPECT_EQ(r.status, c.status);
        if (c.status != 0 && c.out == StdoutMode::Pipe) {
            EXPECT_EQ(r.out.rfind("Runtime error " + std::to_string(c.status) + " at $", 0), 0u) << r.out;
        }
        bool exists = false;
        std::string output = ReadFile(Out(), &exists);
        EXPECT_EQ(exists, c.output != nullptr);
        if (c.output != nullptr) {
            EXPECT_EQ(output, c.output);
        }
    }
}

// The calls that end a process, and those that send it a signal.
const std::vector<Refusal> ExitRefusals = {{SYS_exit_group, EPERM}, {SYS_exit, EPERM}};
const std::vector<Refusal> ExitAndKillRefusals = {
    {SYS_exit_group, EPERM}, {SYS_exit, EPERM}, {SYS_kill, EPERM}, {SYS_tgkill, EPERM}};

const char* const EndCallsSkip = "an emulator or a sanitizer's run-time makes these calls for itself: refused, "
                                 "it cannot start or end, and the filter never sees the program's own";

// exit_group and exit both refused: the program, having done its work and
// written its report, sends itself SIGKILL. A run that spun in its end until
// the timeout would end by SIGALRM instead.
TEST_F(Linux, RefusedExitEndsTheProcessBySigkill)
{
    if (!ProgramStartsAlone())
        GTEST_SKIP() << EndCallsSkip;
    struct Case {
        const char* name;
        std::string input;   // empty: tovrax.in is missing
        const char* output;  // what tovrax.out then holds; null: absent
        const char* report;  // what standard output begins with
    } cases[] = {
        {"after the answer", "1 2 3 4", "2", ""},
        {"after a report", "", nullptr, "Runtime error 2 at $"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(In());
        std::filesystem::remove(Out());
        if (!c.input.empty())
            WriteFile(In(), c.input);
        RunOptions o;
        o.dir = dir.path;
        o.timeout = 10;
        o.childSetup = [] {
            rlimit core{0, 0};
            setrlimit(RLIMIT_CORE, &core);
            return RefuseCalls(ExitRefusals);
        };
        RunResult r = RunProgram(o);
        ASSERT_NE(r.status, ChildSetupFailed) << "the filter could not be installed";
        EXPECT_FALSE(r.exited) << "exit status " << r.status;
        EXPECT_EQ(r.signal, SIGKILL) << "SIGALRM: the program did not end within the timeout";
        EXPECT_EQ(r.out.rfind(c.report, 0), 0u) << r.out;
        EXPECT_EQ(r.out.empty(), *c.report == 0) << r.out;
        bool exists = false;
        std::string output = ReadFile(Out(), &exists);
        EXPECT_EQ(exists, c.output != nullptr);
        if (c.output != nullptr) {
            EXPECT_EQ(output, c.output);
        }
    }
}

// The state letter of a process and the processor time it has taken, in
// clock ticks, from /proc/PID/stat; false when it cannot be read.
bool ProcessTime(int pid, char& state, long& ticks)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    size_t name = stat.rfind(')');  // the command name may hold blanks
    if (name == std::string::npos)
        return false;
    std::istringstream fields(stat.substr(name + 1));
    std::string skip;
    long user = 0, system = 0;
    fields >> state;
    for (int field = 4; field < 14; field++)
        fields >> skip;
    fields >> user >> system;
    ticks = user + system;
    return !fields.fail();
}

// kill and tgkill refused too: no call can end the program, so it waits,
// asleep. Once its answer is written it takes next to no processor time
// over a second (a spinning end takes the whole second), and the test ends
// it.
TEST_F(Linux, ProcessThatCannotEndItselfSleeps)
{
    if (!ProgramStartsAlone())
        GTEST_SKIP() << EndCallsSkip;
    WriteFile(In(), "1 2 3 4");
    RunOptions o;
    o.dir = dir.path;
    o.timeout = 30;
    o.childSetup = [] {
        rlimit core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
        return RefuseCalls(ExitAndKillRefusals);
    };
    bool answered = false, measured = false;
    char state = '?';
    long spent = -1;
    o.whileRunning = [&](int pid) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(answered = ReadFile(Out()) == "2") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        long before = 0, after = 0;
        char ignored;
        if (answered && ProcessTime(pid, ignored, before)) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            measured = ProcessTime(pid, state, after);
            spent = after - before;
        }
        kill(pid, SIGKILL);
    };
    RunResult r = RunProgram(o);
    ASSERT_NE(r.status, ChildSetupFailed) << "the filter could not be installed";
    ASSERT_TRUE(answered) << "tovrax.out never held the answer";
    ASSERT_TRUE(measured) << "the process's times could not be read";
    EXPECT_LE(spent, sysconf(_SC_CLK_TCK) / 20) << "clock ticks of processor time over one second";
    EXPECT_EQ(state, 'S') << "the process's state while it waits";
    EXPECT_FALSE(r.exited) << "exit status " << r.status;
    EXPECT_EQ(r.signal, SIGKILL) << "SIGALRM: the test's own kill did not end it";
    EXPECT_EQ(r.out, "");
}

// ---- Descriptor limit ----

// Under RLIMIT_NOFILE 0 to 2 a poll of the three standard descriptors fails
// (EINVAL); each is then asked on its own, and the report still reaches
// standard output. The open of tovrax.in finds no free descriptor first
// (EMFILE, 4) and the program's image cannot be mapped: plain lines. With
// standard input closed, descriptor 0 is free for both.
TEST_F(Linux, ReportUnderADescriptorLimitBelowThree)
{
    if (!ProgramStartsAlone())
        GTEST_SKIP()
            << "an emulator or a dynamic loader cannot start without free descriptors for its libraries";
    struct Case {
        int limit;
        bool closeStdin;
        int status;
        bool named;
    } cases[] = {{0, false, 4, false}, {1, false, 4, false}, {2, false, 4, false}, {1, true, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit) + (c.closeStdin ? ", standard input closed" : ""));
        RunOptions o;
        o.dir = dir.path;
        o.closeStdin = c.closeStdin;
        o.childSetup = [&c] {
            rlimit files{static_cast<rlim_t>(c.limit), static_cast<rlim_t>(c.limit)};
            return setrlimit(RLIMIT_NOFILE, &files) == 0;
        };
        ExpectProgramReport(RunProgram(o), c.status, "reset", c.named);
        EXPECT_FALSE(PathExists(Out()));
    }
}

// Standard input and output closed under RLIMIT_NOFILE 2: the poll fails,
// and each descriptor asked on its own shows 0 and 1 closed. tovrax.in and
// tovrax.out then open as 0 and 1, and the report of the bad token goes to
// no descriptor: a file opened on a freed standard number is not standard
// output, so tovrax.out stays empty instead of receiving the report.
TEST_F(Linux, ReportWithStandardOutputClosedNeverLandsInTheOutput)
{
    if (!ProgramStartsAlone())
        GTEST_SKIP()
            << "an emulator or a dynamic loader cannot start without free descriptors for its libraries";
    WriteFile(In(), "1 2 3 x");
    RunOptions o;
    o.dir = dir.path;
    o.out = StdoutMode::Closed;
    o.closeStdin = true;
    o.childSetup = [] {
        rlimit files{2, 2};
        return setrlimit(RLIMIT_NOFILE, &files) == 0;
    };
    RunResult r = RunProgram(o);
    ASSERT_TRUE(r.exited) << "ended by signal " << r.signal;
    EXPECT_EQ(r.status, 106);
    bool exists = false;
    EXPECT_EQ(ReadFile(Out(), &exists), "");
    EXPECT_TRUE(exists);
    EXPECT_EQ(ReadFile(In()), "1 2 3 x");
}

// ---- Files on two file systems ----

// Two fresh tmpfs mounts number their first files alike: the same inode
// number on another device is another file, and the run succeeds.
TEST_F(Linux, InputAndOutputWithTheSameInodeOnTwoFileSystems)
{
    std::string a = dir.File("a"), b = dir.File("b");
    std::filesystem::create_directory(a);
    std::filesystem::create_directory(b);
    std::string program = ProgramPath();
    // In a child with a mount namespace of its own; it prints what it found.
    RunResult r = RunInChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", a.c_str(), "tmpfs", 0, nullptr) != 0 ||
            mount("tmpfs", b.c_str(), "tmpfs", 0, nullptr) != 0) {
            std::printf("skip: no private tmpfs mounts here (needs root)");
            std::fflush(stdout);
            _exit(0);
        }
        WriteFile(a + "/tovrax.in", "1 2 3 4");
        WriteFile(b + "/target", "old");
        std::filesystem::create_symlink(b + "/target", a + "/tovrax.out");
        struct stat in {
        }, out{};
        stat((a + "/tovrax.in").c_str(), &in);
        stat((b + "/target").c_str(), &out);
        if (in.st_ino != out.st_ino || in.st_dev == out.st_dev) {
            std::printf("skip: the two mounts' inode numbers do not coincide");
            std::fflush(stdout);
            _exit(0);
        }
        RunOptions o;
        o.dir = a;
        o.program = program;
        RunResult run = RunProgram(o);
        std::printf("status %d, out [%s], report [%s]", run.status, ReadFile(b + "/target").c_str(),
                    run.out.c_str());
        std::fflush(stdout);
        _exit(0);
    });
    ASSERT_TRUE(r.exited);
    if (r.out.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << r.out.substr(6);
    EXPECT_EQ(r.out, "status 0, out [2], report []");
}

// With statx refused the identity comes from fstat, whose device number
// holds the minor in bits 0-7 and 20-31. Anonymous devices (a tmpfs mount's)
// are numbered in order, so mounting again and again on one directory comes
// to a device whose minor has the low 8 bits of the first mount's and other
// bits above them. The first files of the two mounts have the same inode
// number, yet are two files: the run succeeds.
TEST_F(Linux, SameInodeOnDevicesWhoseMinorsDifferAboveTheLowByte)
{
    std::string a = dir.File("a"), b = dir.File("b");
    std::filesystem::create_directory(a);
    std::filesystem::create_directory(b);
    std::string program = ProgramPath();
    // In a child with a mount namespace of its own; it prints the two minors
    // on one line, then what it found.
    RunResult r = RunInChild([&] {
        auto skip = [](const char* reason) {
            std::printf("skip: %s", reason);
            std::fflush(stdout);
            _exit(0);
        };
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", a.c_str(), "tmpfs", 0, nullptr) != 0)
            skip("no private tmpfs mounts here (needs root)");
        struct stat first {
        }, top{};
        stat(a.c_str(), &first);
        unsigned lowMinor = minor(first.st_dev), highMinor = lowMinor;
        for (int i = 0; i < 4096 && (highMinor == lowMinor || (highMinor & 0xFF) != (lowMinor & 0xFF)); i++) {
            if (mount("tmpfs", b.c_str(), "tmpfs", 0, nullptr) != 0 || stat(b.c_str(), &top) != 0 ||
                major(top.st_dev) != major(first.st_dev))
                skip("no device with the first one's major and low minor bits");
            highMinor = minor(top.st_dev);
        }
        if (highMinor == lowMinor || (highMinor & 0xFF) != (lowMinor & 0xFF))
            skip("no device with the first one's low minor bits within 4096 mounts");
        WriteFile(a + "/tovrax.in", "1 2 3 4");
        WriteFile(b + "/target", "old");
        std::filesystem::create_symlink(b + "/target", a + "/tovrax.out");
        struct stat in {
        }, out{};
        stat((a + "/tovrax.in").c_str(), &in);
        stat((b + "/target").c_str(), &out);
        if (in.st_ino != out.st_ino || in.st_dev == out.st_dev)
            skip("the two mounts' inode numbers do not coincide");
        RunOptions o;
        o.dir = a;
        o.program = program;
        o.childSetup = [] { return RefuseCalls(StatusRefusals(ENOSYS, false)); };
        RunResult run = RunProgram(o);
        std::printf("minors %#x and %#x\nstatus %d, out [%s], report [%s]", lowMinor, highMinor, run.status,
                    ReadFile(b + "/target").c_str(), run.out.c_str());
        std::fflush(stdout);
        _exit(0);
    });
    ASSERT_TRUE(r.exited);
    if (r.out.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << r.out.substr(6);
    size_t found = r.out.find('\n');
    ASSERT_NE(found, std::string::npos) << r.out;
    SCOPED_TRACE(r.out.substr(0, found));
    EXPECT_EQ(r.out.substr(found + 1), "status 0, out [2], report []");
}

// ---- Signals from other processes ----

// True once the process runs the program under test and catches sig (its
// fault handler is installed). Until the exec the child is a copy of this
// test program, whose own run-time may catch the same signals.
bool Catches(pid_t pid, int sig)
{
    std::error_code e;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", e);
    if (e || !std::filesystem::equivalent(exe, ProgramPath(), e) || e)
        return false;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1) & 1) != 0;
    return false;
}

// Waits (10 s at most) until the program at pid has its handler for sig in
// place, then sends it sig, or SIGKILL if it never had; true when it had.
bool SignalOnceCaught(int pid, int sig)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Catches(pid, sig) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bool caught = Catches(pid, sig);
    kill(pid, caught ? sig : SIGKILL);
    return caught;
}

// A fault signal sent by another process is no processor fault: the
// program ends by that signal, with no report, as any program would.
TEST_F(Linux, FaultSignalFromAnotherProcessEndsTheProgramByThatSignal)
{
    if (!ProgramRunner().empty())
        GTEST_SKIP() << "an emulator such as qemu-user catches every fault signal itself from its start, "
                        "so when the program's own handler is in place cannot be seen";
    ASSERT_EQ(mkfifo(In().c_str(), 0666), 0);  // nobody writes it: the program waits in Reset
    for (int sig : {SIGSEGV, SIGFPE, SIGBUS, SIGILL}) {
        SCOPED_TRACE(strsignal(sig));
        bool caught = false;
        RunResult o = Launch(dir.path, -1, "", [&](int pid) { caught = SignalOnceCaught(pid, sig); });
        ASSERT_TRUE(caught);
        EXPECT_FALSE(o.exited) << "exit status " << o.status;
        EXPECT_EQ(o.signal, sig);
        EXPECT_EQ(o.out, "");
    }
    EXPECT_FALSE(PathExists(Out()));
}

// The program run as the init process of a new PID namespace, in dir: a
// child of this process makes the namespace and forks the program into it,
// then passes on its process id and, once it has ended, its wait status.
// whileRunning gets the process id as this process sees it. A program still
// running 20 seconds after whileRunning is killed (SIGKILL reaches a
// namespace's init from outside; the alarm of RunProgram would not).
struct InitRun {
    std::string skip;  // why no namespace could be made; empty when one was
    RunResult result;
};

InitRun RunAsNamespaceInit(const std::string& dir, const std::function<void(int)>& whileRunning)
{
    InitRun run;
    int fds[2];
    if (pipe(fds) != 0) {
        run.skip = "no pipe";
        return run;
    }
    pid_t middle = fork();
    if (middle == 0) {
        close(fds[0]);
        int message[2] = {0, 0};  // the program's process id, or 0 and the errno
        if (unshare(CLONE_NEWPID) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) {
            message[1] = errno;
            (void)!write(fds[1], message, sizeof message);
            _exit(0);
        }
        pid_t init = fork();
        if (init == 0) {
            close(fds[1]);
            rlimit core{0, 0};
            setrlimit(RLIMIT_CORE, &core);
            if (chdir(dir.c_str()) == 0)
                ExecCommand(ProgramCommand());
            _exit(127);
        }
        message[0] = init;
        (void)!write(fds[1], message, sizeof message);
        int status = 0;
        waitpid(init, &status, 0);
        (void)!write(fds[1], &status, sizeof status);
        _exit(0);
    }
    close(fds[1]);
    int message[2] = {0, 0};
    if (read(fds[0], message, sizeof message) != sizeof message || message[0] == 0) {
        run.skip = std::string("no PID namespace here: ") + strerror(message[1]);
    } else {
        whileRunning(message[0]);
        pollfd ended{fds[0], POLLIN, 0};
        if (poll(&ended, 1, 20000) != 1)
            kill(message[0], SIGKILL);
        int status = 0;
        if (read(fds[0], &status, sizeof status) == sizeof status) {
            run.result.exited = WIFEXITED(status);
            run.result.status = run.result.exited ? WEXITSTATUS(status) : -1;
            run.result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        }
    }
    close(fds[0]);
    waitpid(middle, nullptr, 0);
    return run;
}

// The init process of a PID namespace is spared every signal it has no
// handler for, even one it raises itself. A fault signal from another
// process, given back its default action and raised again, so does not end
// the program: it ends itself with 128 + the signal, the status by which a
// shell tells death by that signal, and never runs on.
TEST_F(Linux, FaultSignalToANamespaceInitEndsWith128PlusTheSignal)
{
    if (!ProgramRunner().empty())
        GTEST_SKIP() << "an emulator such as qemu-user catches every fault signal itself from its start, "
                        "so when the program's own handler is in place cannot be seen";
    ASSERT_EQ(mkfifo(In().c_str(), 0666), 0);  // nobody writes it: the program waits in Reset
    for (int sig : {SIGSEGV, SIGFPE, SIGBUS, SIGILL}) {
        SCOPED_TRACE(strsignal(sig));
        bool caught = false;
        InitRun run = RunAsNamespaceInit(dir.path, [&](int pid) { caught = SignalOnceCaught(pid, sig); });
        if (!run.skip.empty())
            GTEST_SKIP() << run.skip;
        ASSERT_TRUE(caught);
        EXPECT_TRUE(run.result.exited) << "ended by signal " << run.result.signal;
        EXPECT_EQ(run.result.status, 128 + sig);
    }
    EXPECT_FALSE(PathExists(Out()));
}

}  // namespace
