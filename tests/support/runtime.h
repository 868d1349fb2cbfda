#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/process.h"

// Helpers for tests of the run-time: the start-up that precedes the main
// program, forged frame chains, and the report's expected lines.

// What the process entry and the core module do before the main program.
void StartRunTime();

// A frame as the walk is handed it: the frame pointer of a routine. Its
// record (the caller's frame and the return address) lies where the
// processor keeps it, at offsets from the frame pointer that SetFrame takes
// from the processor's contract (textio/linux/processor.h).
struct Frame;
void SetFrame(Frame* frame, Frame* next, uintptr_t ret);

// Whether an integer division by zero faults on this processor.
bool IntegerDivisionTraps();

// Two pages: forged frames in the first, the second unreadable. A frame's
// record lies within a few words of its frame pointer, on either side.
struct ForgedStack {
    static constexpr size_t Room = 64;
    uint8_t* base;
    ForgedStack();
    ~ForgedStack();
    Frame* At(size_t offset) { return reinterpret_cast<Frame*>(base + Room + offset); }
    // A frame whose record lies in the unreadable page.
    Frame* Unmapped() const { return reinterpret_cast<Frame*>(base + 4096 + Room); }
};

// Two forged frames returning to 0xA1 and 0xB2, the second naming a caller
// frame in the unreadable page; returns the first.
Frame* ChainIntoUnmapped(ForgedStack& s);

std::string Plain(uintptr_t address);
std::string Header(int code, uintptr_t address);
// The report's lines; fails the test unless every line ends with CR LF.
std::vector<std::string> Lines(const RunResult& r);
