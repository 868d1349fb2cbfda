#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tests/support/files.h"

// Running the program, or a piece of the run-time, in a child process and
// collecting what it leaves behind.

enum class StdoutMode { Pipe, Closed, DevFull, BrokenPipe, File };

struct RunOptions {
    std::string dir;                // working directory
    std::string program;            // empty: ProgramPath()
    std::vector<std::string> args;  // arguments after the program name
    StdoutMode out = StdoutMode::Pipe;
    bool closeStdin = false;
    std::string outFile;    // standard output's file in File mode
    unsigned timeout = 60;  // seconds; a run that takes longer ends by SIGALRM
    // Runs in the child after it has entered `dir`, before the program
    // starts; false ends the child with ChildSetupFailed.
    std::function<bool()> childSetup;
    // Runs in the parent while the child runs, before its output is read;
    // gets the child's process id.
    std::function<void(int child)> whileRunning;
};

// The exit status of a child whose childSetup failed.
inline constexpr int ChildSetupFailed = 125;

struct RunResult {
    bool exited = false;  // false: killed by a signal or timed out
    int status = -1;      // exit status when exited
    int signal = 0;       // the signal that ended it, when not exited
    std::string out;      // standard output (Pipe mode)
};

// The parameters of the tests that run the program, from the environment,
// so the same cases serve every build of it:
//   TOVRAX_PROGRAM  the program under test; default: the one built with the tests.
//                   A relative path is taken from the directory the test
//                   program started in.
//   TOVRAX_RUNNER   words put before it, e.g. "wine64" or
//                   "qemu-aarch64 -L /usr/aarch64-linux-gnu"; default: none
//                   (an AArch64 test build runs its programs under qemu).
//   TOVRAX_TOOLS    prefix of the binary tools (objcopy, nm, addr2line) that
//                   read the program's machine, e.g. "aarch64-linux-gnu-";
//                   default: the build's own, or mingw-w64's for a ".exe".
std::string ProgramPath();
// The path in environment variable name, or fallback when it is unset or
// empty; a relative one made absolute against the directory the test program
// started in, since the programs it names run in temporary directories.
std::string ProgramParameterPath(const char* name, const char* fallback);
std::string ProgramRunner();
// The named binary tool for the program's machine, e.g. ProgramTool("objcopy").
std::string ProgramTool(const std::string& name);
// True for a Windows program (run under Wine).
bool ProgramIsWindows();
// True when nothing runs in the program's process before its own code: no
// runner, and no program interpreter (a hosted build's dynamic loader).
// Only then are the program's own system calls all the process makes.
bool ProgramStartsAlone();
// The words that start program (empty: ProgramPath()) under its runner.
std::vector<std::string> ProgramCommand(const std::string& program = "");
// Replaces the process with command, looked up in PATH when it has no '/'.
// Returns only when that fails.
void ExecCommand(std::vector<std::string> command);
// Runs the program, prefixed by its runner.
RunResult RunProgram(const RunOptions& options);
// Runs fn in a forked child whose standard output is collected. fn is
// expected to end the process itself.
RunResult RunInChild(const std::function<void()>& fn, StdoutMode out = StdoutMode::Pipe);

// A fresh directory under the system's temporary directory, removed at the end.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    std::string File(const std::string& name) const { return path + "/" + name; }
};
