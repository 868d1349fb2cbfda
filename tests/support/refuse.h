#pragma once
#include <vector>

// Makes system calls fail before the kernel runs them, for the process that
// calls it and every program it then execs (a seccomp filter). The numbers
// are those of the machine the calling process runs on: under an emulator
// the filter sees the emulator's own calls.
struct Refusal {
    long number;      // the system call
    int errnum;       // the error it fails with
    long minFd = -1;  // >= 0: only when its first argument is at least this
};

// False when the filter cannot be installed.
bool RefuseCalls(const std::vector<Refusal>& refusals);

// The calls that tell a file's type and identity: statx, and with older
// too, fstat and newfstatat.
std::vector<Refusal> StatusRefusals(int errnum, bool older);
