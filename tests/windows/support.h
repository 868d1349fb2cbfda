#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Child processes and scratch directories for the Windows tests.

struct ChildResult {
    bool started = false;
    uint32_t status = 0;  // GetExitCodeProcess, all 32 bits
    std::string out;      // everything written to standard output
};

// The directory this test program was started from, ending in a backslash.
std::string HomeDir();
// Runs a program of the build (tovrax.exe, tovrax_probe.exe) with the given
// arguments in dir, standard output into a pipe, without standard input.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args, const std::string& dir);

// A fresh, empty directory, removed with its files at the end.
struct ScratchDir {
    std::string path;  // ends in a backslash
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string File(const std::string& name) const { return path + name; }
};

void PutFile(const std::string& path, const std::string& bytes);
std::string GetFile(const std::string& path);
bool Exists(const std::string& path);
