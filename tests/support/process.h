#pragma once
#include <functional>
#include <string>
#include <vector>

// Running the program, or a piece of the run-time, in a child process and
// collecting what it leaves behind.

enum class StdoutMode { Pipe, Closed, DevFull, BrokenPipe };

struct RunOptions {
    std::string dir;                // working directory
    std::string program;            // empty: ProgramPath()
    std::vector<std::string> args;  // arguments after the program name
    StdoutMode out = StdoutMode::Pipe;
    bool closeStdin = false;
};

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
