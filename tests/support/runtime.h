#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/process.h"

// Helpers for tests of the run-time: the start-up that precedes the main
// program, forged frame chains, and the report's expected lines.

// What the process entry and the core module do before the main program.
void StartRunTime();

// A frame as the walk reads it: the caller's frame, then the return address.
struct Frame {
    Frame* next;
    uintptr_t ret;
};

// Two pages: forged frames in the first, the second unreadable.
struct ForgedStack {
    uint8_t* base;
    ForgedStack();
    ~ForgedStack();
    Frame* At(size_t offset) { return reinterpret_cast<Frame*>(base + offset); }
    uintptr_t Unmapped() const { return reinterpret_cast<uintptr_t>(base + 4096); }
};

// Two forged frames returning to 0xA1 and 0xB2, the second naming a caller
// frame in the unreadable page; returns the first.
Frame* ChainIntoUnmapped(ForgedStack& s);

std::string Plain(uintptr_t address);
std::string Header(int code, uintptr_t address);
// The report's lines; fails the test unless every line ends with CR LF.
std::vector<std::string> Lines(const RunResult& r);
