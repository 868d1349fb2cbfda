#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/files.h"

// Child processes and scratch directories for the Windows tests.

struct ChildResult {
    bool started = false;
    uint32_t status = 0;  // GetExitCodeProcess, all 32 bits
    std::string out;      // everything written to standard output
};

// What the child's STARTUPINFO gives it as standard output.
enum class ChildOut {
    Pipe,        // a pipe the parent reads to the end
    File,        // a file in the child's directory, read back afterwards
    Nul,         // the null device
    Null,        // a null handle
    Invalid,     // INVALID_HANDLE_VALUE
    ReaderGone,  // a pipe whose read end is closed before the child starts
};
const char* ChildOutName(ChildOut out);

// The directory this test program was started from, ending in a backslash.
std::string HomeDir();
// Runs a program of the build (tovrax.exe, tovrax_probe.exe) with the given
// arguments in dir, without standard input or standard error. What reaches
// standard output is collected in Pipe and File modes.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                     ChildOut out = ChildOut::Pipe);

// A fresh, empty directory, removed with its files at the end.
struct ScratchDir {
    std::string path;  // ends in a backslash
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string File(const std::string& name) const { return path + name; }
};

// True when the tests run under Wine rather than on Windows.
bool UnderWine();
