// The built program under conditions only a Linux process meets: resource
// limits, one file under two names, and signals sent by other processes.
// Each case runs the program in a fresh directory as a user would.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <regex>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/process.h"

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
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Runtime error " + std::to_string(code) + " at \\$[0-9A-F]{16}")))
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
        size_t kept;        // bytes of the report that reach the file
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
        {"hard link", [](const std::string& in, const std::string& out) { std::filesystem::create_hard_link(in, out); }},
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

// ---- Signals from other processes ----

// True once the process catches sig (its fault handler is installed).
bool Catches(pid_t pid, int sig)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1) & 1) != 0;
    return false;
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
        RunResult o = Launch(dir.path, -1, "", [&](int pid) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!Catches(pid, sig) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            caught = Catches(pid, sig);
            kill(pid, caught ? sig : SIGKILL);
        });
        ASSERT_TRUE(caught);
        EXPECT_FALSE(o.exited) << "exit status " << o.status;
        EXPECT_EQ(o.signal, sig);
        EXPECT_EQ(o.out, "");
    }
    EXPECT_FALSE(PathExists(Out()));
}

}  // namespace
