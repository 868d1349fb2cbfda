/*
 * Forks a child for the program under test, or for a function of the test itself, and returns how
 * it ended and what it wrote to a pipe. The environment and the built-in defaults settle the
 * command line: runner words, then the program, then the arguments. The child redirects its
 * standard output, sets an alarm and goes on to its work, while the parent drops its write end,
 * gathers the output and reaps the child.
 */
#include "tests/support/process.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#ifndef TOVRAX_DEFAULT_PROGRAM
#define TOVRAX_DEFAULT_PROGRAM ""
#endif
#ifndef TOVRAX_DEFAULT_RUNNER
#define TOVRAX_DEFAULT_RUNNER ""
#endif
#ifndef TOVRAX_DEFAULT_TOOLS
#define TOVRAX_DEFAULT_TOOLS ""
#endif

static std::string Parameter(const char* name, const char* fallback)
{
    const char* p = std::getenv(name);
    // A variable set to nothing counts as unset, so an empty TOVRAX_RUNNER does not take away a
    // built-in runner.
    return p != nullptr && *p != 0 ? p : fallback;
}

// The directory the test program started in, taken before any test runs: the
// programs it starts run in temporary directories of their own.
static const std::filesystem::path StartDirectory = std::filesystem::current_path();

std::string ProgramParameterPath(const char* name, const char* fallback)
{
    std::filesystem::path path = Parameter(name, fallback);
    // An empty path stays empty; joined to StartDirectory it would name that directory.
    if (path.empty() || path.is_absolute())
        return path.string();
    return (StartDirectory / path).lexically_normal().string();
}

std::string ProgramPath()
{
    return ProgramParameterPath("TOVRAX_PROGRAM", TOVRAX_DEFAULT_PROGRAM);
}

std::string ProgramRunner()
{
    return Parameter("TOVRAX_RUNNER", TOVRAX_DEFAULT_RUNNER);
}

bool ProgramIsWindows()
{
    return std::filesystem::path(ProgramPath()).extension() == ".exe";
}

// An ELF program with a PT_INTERP header is started by that interpreter.
static bool HasInterpreter(const std::string& path)
{
    std::string elf = ReadFile(path);
    // Reads a little-endian number; bytes past the end of the file count as zero.
    auto word = [&](size_t at, size_t size) {
        uint64_t v = 0;
        for (size_t i = 0; i < size && at + i < elf.size(); i++)
            v |= uint64_t{static_cast<unsigned char>(elf[at + i])} << (8 * i);
        return v;
    };
    if (elf.size() < 64 || elf.compare(0, 4,
                                       "\x7f"
                                       "ELF") != 0)
        return false;
    // In a 64-bit ELF header the program header table's offset is at 32, the entry size at 54 and
    // the entry count at 56. Each entry begins with its four-byte type.
    uint64_t table = word(32, 8), entrySize = word(54, 2), count = word(56, 2);
    for (uint64_t i = 0; i < count; i++)
        if (word(table + i * entrySize, 4) == 3)  // PT_INTERP
            return true;
    return false;
}

bool ProgramStartsAlone()
{
    return ProgramRunner().empty() && !ProgramIsWindows() && !HasInterpreter(ProgramPath());
}

std::string ProgramTool(const std::string& name)
{
    const char* fallback = ProgramIsWindows() ? "x86_64-w64-mingw32-" : TOVRAX_DEFAULT_TOOLS;
    return Parameter("TOVRAX_TOOLS", fallback) + name;
}

static void SetUpStdout(StdoutMode mode, int pipeWrite, const std::string& file = "")
{
    switch (mode) {
    case StdoutMode::Pipe:
    case StdoutMode::BrokenPipe: dup2(pipeWrite, 1); break;
    case StdoutMode::Closed: close(1); break;
    case StdoutMode::DevFull: {
        // Every write to /dev/full fails with ENOSPC, as on a full disk.
        int fd = open("/dev/full", O_WRONLY);
        dup2(fd, 1);
        close(fd);
        break;
    }
    case StdoutMode::File: {
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(fd, 1);
        close(fd);
        break;
    }
    }
}

static RunResult Collect(pid_t pid, int readEnd, StdoutMode mode)
{
    RunResult r;
    if (mode == StdoutMode::BrokenPipe) {
        close(readEnd);
    } else {
        char buf[4096];
        ssize_t n;
        // Reading comes before waitpid: a child with more output than the pipe holds would block
        // in its write and never end. In modes that send standard output elsewhere the loop just
        // meets end of file, and out stays empty.
        while ((n = read(readEnd, buf, sizeof buf)) > 0)
            r.out.append(buf, static_cast<size_t>(n));
        close(readEnd);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // A run ended by its alarm gives exited false, status -1 and signal SIGALRM.
    r.exited = WIFEXITED(st);
    r.status = r.exited ? WEXITSTATUS(st) : -1;
    r.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    return r;
}

std::vector<std::string> ProgramCommand(const std::string& program)
{
    std::vector<std::string> command;
    // Words are split at white space with no quoting, so no runner word can contain a space.
    std::istringstream words(ProgramRunner());
    for (std::string w; words >> w;)
        command.push_back(w);
    command.push_back(program.empty() ? ProgramPath() : program);
    return command;
}

void ExecCommand(std::vector<std::string> command)
{
    // The pointers lead into command's own strings, which must stay unchanged until execvp has
    // read them.
    std::vector<char*> argv;
    for (std::string& a : command)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
}

static RunResult RunProgramOnce(const RunOptions& o);

// Under Wine a run that ends with status 1 and writes nothing is Wine's own
// start-up failing (seen now and then when many Wine processes start at
// once), never the program's: no status of the program is 1 where the tests
// run it. Such a run is made once more.
RunResult RunProgram(const RunOptions& o)
{
    RunResult r = RunProgramOnce(o);
    // Outside Pipe mode out is empty whatever the program wrote, so it is no sign of a failed
    // start there.
    if (ProgramIsWindows() && r.exited && r.status == 1 && r.out.empty() && o.out == StdoutMode::Pipe) {
        std::fprintf(stderr, "note: Wine ended with status 1 and no output; the run is made once more\n");
        // The second run calls childSetup and whileRunning again.
        r = RunProgramOnce(o);
    }
    return r;
}

static RunResult RunProgramOnce(const RunOptions& o)
{
    std::vector<std::string> argv = ProgramCommand(o.program);
    argv.insert(argv.end(), o.args.begin(), o.args.end());

    int fds[2];
    if (pipe(fds) != 0)
        return {};
    // Closed before the fork, so neither process holds a reader when the program first writes.
    if (o.out == StdoutMode::BrokenPipe)
        close(fds[0]);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(o.dir.c_str()) != 0)
            _exit(126);
        // Done after chdir, so a relative outFile lands in o.dir.
        SetUpStdout(o.out, fds[1], o.outFile);
        close(fds[1]);
        if (o.out != StdoutMode::BrokenPipe)
            close(fds[0]);
        if (o.closeStdin)
            close(0);
        // A system call filter installed here also governs the alarm and exec calls below.
        if (o.childSetup && !o.childSetup())
            _exit(ChildSetupFailed);
        // A pending alarm survives exec, so the limit holds for the program itself; a timeout of 0
        // sets none.
        alarm(o.timeout);  // a hang ends as a signal, never as a stuck test run
        ExecCommand(argv);
        // Reached only when exec fails; 126 above stands for a directory that could not be
        // entered.
        _exit(127);
    }
    // While the parent held this end, its own read would never see end of file.
    close(fds[1]);
    // Nothing drains the pipe until this returns, so a child with much output may stall meanwhile.
    // It is not reaped yet, so its process id stays valid.
    if (o.whileRunning)
        o.whileRunning(pid);
    // The read end is closed already, and Collect would close that descriptor number again.
    if (o.out == StdoutMode::BrokenPipe) {
        RunResult r;
        int st = 0;
        waitpid(pid, &st, 0);
        r.exited = WIFEXITED(st);
        r.status = r.exited ? WEXITSTATUS(st) : -1;
        r.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
        return r;
    }
    return Collect(pid, fds[0], o.out);
}

RunResult RunInChild(const std::function<void()>& fn, StdoutMode mode)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        SetUpStdout(mode, fds[1]);
        close(fds[1]);
        alarm(60);
        fn();
        // _exit also skips the exit handlers and the unflushed stdio buffers copied from the
        // parent.
        _exit(250);  // fn was expected not to return
    }
    close(fds[1]);
    return Collect(pid, fds[0], mode);
}

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "tovrax-test-XXXXXX").string();
    // mkdtemp fills in the X's in place, hence the writable string.
    path = mkdtemp(tmpl.data());
}

TempDir::~TempDir()
{
    // With an error code remove_all reports failure without a filesystem exception, which must not
    // leave a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}
