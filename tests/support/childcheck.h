#pragma once
#include <functional>
#include <string>

#include "tests/support/process.h"

// Expectations checked inside a child of RunInChild, where a gtest assertion
// would stay in the child. A failed one writes its words, with the file and
// line of the check, to a pipe the parent reads, and ends the child with
// ChildCheckFailedStatus; the parent's assertion prints the words.

// The exit status of a child one of whose checks failed.
inline constexpr int ChildCheckFailedStatus = 124;

// A child's run and the words of the check that failed in it, empty when
// none did.
struct CheckedRun : RunResult {
    std::string failed;
};

// Runs fn as RunInChild does, collecting what a failed CHILD_CHECK writes.
CheckedRun RunCheckedInChild(const std::function<void()>& fn, StdoutMode out = StdoutMode::Pipe);

// Writes "file:line: what" to the parent (to standard error outside
// RunCheckedInChild) and ends the child.
[[noreturn]] void ChildCheckFailed(const char* file, int line, const std::string& what);

// In the child: unless condition holds, ends it naming the expectation in
// words. `what` is evaluated only when the check fails.
#define CHILD_CHECK(condition, what) ((condition) ? void() : ChildCheckFailed(__FILE__, __LINE__, (what)))
