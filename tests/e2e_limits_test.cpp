// The program, and a stand-in main program behind the same process entry,
// at the limits a user can meet on Linux: permissions, paths that lead
// nowhere, read-only mounts, a terminal that goes away between reads, deep
// frame chains and files left open at a run-time error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <regex>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/report.h"
#include "tests/support/tools.h"

namespace {

namespace fs = std::filesystem;

// The stand-in program: TOVRAX_PROBE, or the one built with the tests. It
// runs under TOVRAX_RUNNER, as the program does.
std::string ProbePath()
{
    return ProgramParameterPath("TOVRAX_PROBE", TOVRAX_DEFAULT_PROBE);
}

struct Limits : ::testing::Test {
    TempDir dir;
    std::string In() const { return dir.File("tovrax.in"); }
    std::string Out() const { return dir.File("tovrax.out"); }
    void SetUp() override
    {
        if (ProgramIsWindows())
            GTEST_SKIP() << "Linux file systems and processes; the Windows program runs under Wine";
    }
    RunResult Start(RunOptions o = {})
    {
        o.dir = dir.path;
        return RunProgram(o);
    }
};

// ---- Access denied by permissions: 5 ----

// Root passes every permission check, so the program then runs as nobody.
bool DropRoot()
{
    if (geteuid() != 0)
        return true;
    return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

struct DeniedCase {
    const char* name;
    const char* check;
    void (*arrange)(const Limits& t);
    const char* output;  // "tovrax.out" afterwards; null: absent
};

const DeniedCase Denied[] = {
    {"input without read permission", "reset", [](const Limits& t) { chmod(t.In().c_str(), 0); }, nullptr},
    {"output without write permission", "rewrite",
     [](const Limits& t) {
         WriteFile(t.Out(), "old");
         chmod(t.Out().c_str(), 0444);
     },
     "old"},
    {"directory without write permission", "rewrite", [](const Limits& t) { chmod(t.dir.path.c_str(), 0555); },
     nullptr},
};

TEST_F(Limits, AccessDeniedByPermissionsIs5)
{
    RunOptions o;
    o.childSetup = DropRoot;
    for (const DeniedCase& c : Denied) {
        SCOPED_TRACE(c.name);
        chmod(dir.path.c_str(), 0755);
        fs::remove(Out());
        WriteFile(In(), "1 2 3 4");
        chmod(In().c_str(), 0644);
        c.arrange(*this);
        RunResult r = Start(o);
        chmod(dir.path.c_str(), 0755);
        if (r.status == ChildSetupFailed)
            GTEST_SKIP() << "cannot run the program as user 65534";
        ExpectProgramReport(r, 5, c.check);
        bool exists = false;
        std::string out = ReadFile(Out(), &exists);
        EXPECT_EQ(exists, c.output != nullptr);
        EXPECT_EQ(out, c.output != nullptr ? c.output : "");
    }
}

// ---- Paths that lead nowhere: 3 ----

TEST_F(Limits, InputPathThatLeadsNowhereIs3)
{
    WriteFile(dir.File("file"), "1 2 3 4");
    const struct {
        const char* name;
        std::string target;
    } cases[] = {
        {"symlink loop", "tovrax.in"},
        {"a file used as a directory", "file/x"},
        {"a name longer than the system allows", std::string(300, 'n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(In());
        fs::create_symlink(c.target, In());
        ExpectProgramReport(Start(), 3, "reset");
        EXPECT_FALSE(PathExists(Out())) << "not created";
    }
}

// ---- A read-only mount: 150 ----

// A private mount namespace (inside a user namespace when not privileged)
// in which the working directory is bound over itself read-only.
bool MountHereReadOnly(const std::string& path)
{
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (unshare(CLONE_NEWNS) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        WriteFile("/proc/self/setgroups", "deny");
        WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    struct statvfs st;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || statvfs(path.c_str(), &st) != 0 ||
        mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    // A remount inside a user namespace must keep the flags it inherited.
    unsigned long kept = 0;
    if (st.f_flag & ST_NOSUID)
        kept |= MS_NOSUID;
    if (st.f_flag & ST_NODEV)
        kept |= MS_NODEV;
    if (st.f_flag & ST_NOEXEC)
        kept |= MS_NOEXEC;
    return mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | kept, nullptr) == 0 &&
           chdir(path.c_str()) == 0;
}

TEST_F(Limits, OutputOnAReadOnlyMountIs150)
{
    RunOptions o;
    std::string path = dir.path;
    o.childSetup = [path] { return MountHereReadOnly(path); };
    WriteFile(In(), "1 2 3 4");
    for (const char* old : {static_cast<const char*>(nullptr), "old"}) {
        SCOPED_TRACE(old != nullptr ? "output present" : "output absent");
        if (old != nullptr)
            WriteFile(Out(), old);
        RunResult r = Start(o);
        if (r.status == ChildSetupFailed)
            GTEST_SKIP() << "this machine allows no private read-only mount";
        ExpectProgramReport(r, 150, "rewrite");
        bool exists = false;
        std::string out = ReadFile(Out(), &exists);
        EXPECT_EQ(exists, old != nullptr);
        EXPECT_EQ(out, old != nullptr ? old : "");
        EXPECT_EQ(ReadFile(In()), "1 2 3 4");
    }
}

// ---- A read that fails after the first buffer ----

// True while process pid sleeps in a read system call. Under a runner such
// as qemu-user the emulator makes the program's reads as its own, with the
// same number on this machine.
bool WaitsInRead(int pid)
{
    std::istringstream call(ReadFile("/proc/" + std::to_string(pid) + "/syscall"));
    long number = -1;
    call >> number;
    return number == SYS_read;
}

// The number of read system calls process pid has finished, or -1.
long ReadsDone(int pid)
{
    std::string io = ReadFile("/proc/" + std::to_string(pid) + "/io");
    size_t at = io.find("syscr:");
    return at == std::string::npos ? -1 : std::stol(io.substr(at + 6));
}

// Waits until process pid, which has taken the terminal's line, sleeps in
// its next read: a read begun after the terminal went away ends the file
// rather than failing. The read that took the line can still be seen
// asleep in its system call a moment after, so a read counts once the
// count of finished reads has grown, or after 20 ms asleep.
void AwaitNextRead(int pid)
{
    long first = ReadsDone(pid);
    for (int i = 0, asleep = 0; i < 20000; i++) {
        asleep = WaitsInRead(pid) ? asleep + 1 : 0;
        if (asleep > 0 && (ReadsDone(pid) > first || asleep >= 20))
            return;
        usleep(1000);
    }
}

// "tovrax.in" is a terminal. Its first line, 256 bytes, holds three values;
// once the program has taken it, the terminal's other side goes away and
// the next read fails in the OS.
TEST_F(Limits, ReadThatFailsAfterTheFirstBuffer)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminals here";
    std::string terminal = ptsname(master);
    termios modes;
    tcgetattr(master, &modes);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(master, TCSANOW, &modes);
    int watch = open(terminal.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(watch, 0);
    fs::create_symlink(terminal, In());
    std::string line = "1 2 3" + std::string(250, ' ') + "\n";
    ASSERT_EQ(line.size(), 256u);
    ASSERT_EQ(write(master, line.data(), line.size()), 256);
    // The line reaches the reading side a moment after the write; until then
    // the wait below would see nothing pending and end the terminal early.
    int arrived = 0;
    for (int i = 0; i < 20000 && arrived < 256; i++) {
        ioctl(watch, FIONREAD, &arrived);
        if (arrived < 256)
            usleep(100);
    }
    ASSERT_EQ(arrived, 256);

    RunOptions o;
    o.whileRunning = [&](int child) {
        int pending = 1;
        for (int i = 0; i < 20000 && pending != 0; i++) {
            usleep(1000);
            ioctl(watch, FIONREAD, &pending);
        }
        AwaitNextRead(child);
        close(master);
    };
    RunResult r = Start(o);
    close(watch);
    ExpectProgramReport(r, 161, "read D");
    bool exists = false;
    EXPECT_EQ(ReadFile(Out(), &exists), "");
    EXPECT_TRUE(exists);
}

// ---- The stand-in main program ----

struct Probe : Limits {
    RunResult Run(int64_t depth, int64_t width, RunOptions o = {})
    {
        WriteFile(dir.File("probe.in"), std::to_string(depth) + " " + std::to_string(width));
        o.program = ProbePath();
        return Start(o);
    }
};

// Standard output counts as a device whatever it is redirected to, so the
// walk prints at most 9 frame lines, to a pipe and to a regular file alike.
// The probe's chain at depth d holds d + 2 frames.
TEST_F(Probe, FrameLinesStopAtNineOnStandardOutput)
{
    const struct {
        int64_t depth;
        size_t frames;
    } cases[] = {{0, 2}, {6, 8}, {7, 9}, {8, 9}, {300, 9}};
    const std::string check =
        " line " + std::to_string(MarkedLine("tests/probe/main.cpp", "missing")) + " of tests/probe/main.cpp";
    for (StdoutMode mode : {StdoutMode::Pipe, StdoutMode::File}) {
        for (const auto& c : cases) {
            SCOPED_TRACE((mode == StdoutMode::File ? "file, depth " : "pipe, depth ") +
                         std::to_string(c.depth));
            RunOptions o;
            o.out = mode;
            o.outFile = dir.File("report");
            RunResult r = Run(c.depth, 1, o);
            ASSERT_TRUE(r.exited);
            EXPECT_EQ(r.status, 2);
            std::string text = mode == StdoutMode::File ? ReadFile(o.outFile) : r.out;
            std::vector<std::string> lines;
            ASSERT_TRUE(SplitCrLf(text, lines)) << text;
            ASSERT_EQ(lines.size(), 2 + c.frames + 1) << text;
            std::smatch m;
            ASSERT_TRUE(std::regex_match(lines[0], m, std::regex("Runtime error 2 at \\$([0-9A-F]{16})")))
                << lines[0];
            EXPECT_EQ(lines[1], "  $" + m[1].str() + "  Descend, " + check);
            for (size_t i = 2; i < 2 + c.frames; i++)
                EXPECT_TRUE(std::regex_match(lines[i], std::regex("  \\$[0-9A-F]{16}.*"))) << lines[i];
            EXPECT_EQ(lines.back(), "");
        }
    }
}

// Stripped of its debug sections, the probe names every frame's routine
// from its symbol table: the failing one, each level of the recursion, the
// main program and the start-up routine as its symbol gives it.
TEST_F(Probe, StrippedProbeNamesEveryFrameFromItsSymbols)
{
    std::string probe = dir.File("probe");
    std::string strip =
        ProgramTool("strip") + " --strip-debug -o " + ShellQuote(probe) + " " + ShellQuote(ProbePath());
    ASSERT_EQ(std::system(strip.c_str()), 0) << strip;
    WriteFile(dir.File("probe.in"), "3 1");
    RunOptions o;
    o.program = probe;
    RunResult r = Start(o);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 2);
    std::vector<std::string> lines;
    ASSERT_TRUE(SplitCrLf(r.out, lines)) << r.out;
    ASSERT_EQ(lines.size(), 2 + 5 + 1u) << r.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, std::regex("Runtime error 2 at \\$([0-9A-F]{16})"))) << lines[0];
    EXPECT_EQ(lines[1], "  $" + m[1].str() + "  Descend");
    const char* frames[] = {"Descend", "Descend", "Descend", "main", nullptr};
    ASSERT_TRUE(std::regex_match(lines[5], m, std::regex("  \\$([0-9A-F]{16})  main"))) << lines[5];
    uint64_t bias = LinkBias(probe, std::stoull(m[1].str(), nullptr, 16));
    for (size_t i = 0; i < 5; i++) {
        ASSERT_TRUE(std::regex_match(lines[2 + i], m, std::regex("  \\$([0-9A-F]{16})(  (.*))?")))
            << lines[2 + i];
        std::string routine =
            frames[i] ? frames[i] : NmRoutine(probe, std::stoull(m[1].str(), nullptr, 16) - 1 - bias);
        EXPECT_EQ(m[3].str(), routine) << lines[2 + i];
    }
    EXPECT_EQ(lines.back(), "");
}

// A floating-point division by zero with its exception unmasked is an
// arithmetic fault other than the integer division's: 207, not 200, and the
// report names the dividing line.
TEST_F(Probe, UnmaskedFloatDivisionByZeroIs207)
{
    RunResult r = Run(-3, 1);
    ASSERT_TRUE(r.exited) << "ended by signal " << r.signal;
    if (r.status == 0 && ReadFile(dir.File("probe.out")) == "0")
        GTEST_SKIP() << "the probe unmasks the divide-by-zero exception on x86-64 alone";
    EXPECT_EQ(r.status, 207);
    std::vector<std::string> lines;
    ASSERT_TRUE(SplitCrLf(r.out, lines)) << r.out;
    ASSERT_GE(lines.size(), 3u) << r.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, std::regex("Runtime error 207 at \\$([0-9A-F]{16})")))
        << lines[0];
    EXPECT_EQ(lines[1], "  $" + m[1].str() + "  DivideFloatByZero,  line " +
                            std::to_string(MarkedLine("tests/probe/main.cpp", "float")) +
                            " of tests/probe/main.cpp");
    EXPECT_EQ(lines.back(), "");
    EXPECT_FALSE(PathExists(dir.File("probe.out")));
}

// Files still open at a run-time error are not flushed: what the buffer
// held is lost, and only what a full buffer drained earlier reaches the
// file. Closed, the same output arrives whole.
// Recursion without end overflows the stack at a call or a push, an access
// just below the stack pointer: 202, and the report names the recursing
// routine's line. The stack is limited so the overflow comes soon.
TEST_F(Probe, EndlessRecursionIsAStackOverflow)
{
    RunOptions o;
    o.childSetup = [] {
        rlimit stack{8 << 20, 8 << 20};
        return setrlimit(RLIMIT_STACK, &stack) == 0;
    };
    RunResult r = Run(1000000000, 1, o);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 202);
    std::vector<std::string> lines;
    ASSERT_TRUE(SplitCrLf(r.out, lines)) << r.out;
    ASSERT_GE(lines.size(), 3u) << r.out;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Runtime error 202 at \\$[0-9A-F]{16}"))) << lines[0];
    EXPECT_TRUE(std::regex_match(
        lines[1], std::regex("  \\$[0-9A-F]{16}  Descend,  line [0-9]+ of tests/probe/main.cpp")))
        << lines[1];
}

// The page size the program is started with: TOVRAX_PAGE_SIZE, the size its
// runner is told to give it (qemu-user's -p), or else this machine's own.
uint64_t ProgramPageSize()
{
    const char* size = std::getenv("TOVRAX_PAGE_SIZE");
    return size != nullptr && *size != 0 ? std::stoull(size) : static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// The fault handler's guard page is one page of the kernel's size, which
// the start-up reads from the auxiliary vector on the initial stack, and
// lies on a boundary of that size: mprotect refuses any other, and without
// the guard the handler has no stack of its own and a stack overflow ends
// by SIGSEGV, unreported.
TEST_F(Probe, GuardPageLiesOnABoundaryOfTheKernelsPageSize)
{
    const uint64_t page = ProgramPageSize();
    RunResult r = Run(-2, 1);
    ASSERT_TRUE(r.exited) << "ended by signal " << r.signal;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    std::string written = ReadFile(dir.File("probe.out"));
    ASSERT_TRUE(std::regex_match(written, std::regex("[0-9]+"))) << written;
    uint64_t guard = std::stoull(written);
    EXPECT_NE(guard, 0u) << "no guard page, so no stack of the handler's own";
    EXPECT_EQ(guard % page, 0u) << "guard page at " << std::hex << guard << ", pages of " << std::dec << page;
}

TEST_F(Probe, FilesLeftOpenAreNotFlushedOnARunTimeError)
{
    const struct {
        const char* name;
        int64_t depth, width;
        int status;
        std::string output;
    } cases[] = {
        {"closed", -1, 5, 0, "    7"},
        {"left open", 0, 5, 2, ""},
        {"closed, over a buffer", -1, 300, 0, std::string(299, ' ') + "7"},
        {"left open, over a buffer", 0, 300, 2, std::string(256, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = Run(c.depth, c.width);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.empty(), c.status == 0) << r.out;
        bool exists = false;
        EXPECT_EQ(ReadFile(dir.File("probe.out"), &exists), c.output);
        EXPECT_TRUE(exists);
    }
}

}  // namespace
