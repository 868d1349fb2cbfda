#pragma once
#include <functional>
#include <string>
#include <vector>

// Running the program, or a piece of the run-time, in a child process and
// collecting what it leaves behind.

enum class StdoutMode { Pipe, Closed, DevFull, BrokenPipe, File };

struct RunOptions {
    std::string dir;                // working directory
    std::string program;            // empty: ProgramPath()
    std::vector<std::string> args;  // arguments after the program name
    StdoutMode out = StdoutMode::Pipe;
    bool closeStdin = false;
    std::string outFile;            // standard output's file in File mode
    // Runs in the child after it has entered `dir`, before the program
    // starts; false ends the child with ChildSetupFailed.
    std::function<bool()> childSetup;
    // Runs in the parent while the child runs, before its output is read.
    std::function<void()> whileRunning;
};

// The exit status of a child whose childSetup failed.
inline constexpr int ChildSetupFailed = 125;

struct RunResult {
    bool exited = false;  // false: killed by a signal or timed out
    int status = -1;      // exit status when exited
    std::string out;      // standard output (Pipe mode)
};

// The program under test: TOVRAX_PROGRAM, else the one built with the tests.
std::string ProgramPath();
// Runs the program, prefixed by TOVRAX_RUNNER when set (e.g. an emulator).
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

void WriteFile(const std::string& path, const std::string& bytes);
// Contents of a file; `exists` tells whether it could be read.
std::string ReadFile(const std::string& path, bool* exists = nullptr);
bool PathExists(const std::string& path);

// Splits a report on CR LF; a line ending without CR fails the split.
bool SplitCrLf(const std::string& text, std::vector<std::string>& lines);
