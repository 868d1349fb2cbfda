#pragma once
#include <string>

#include "tests/support/process.h"

// The report of a failed run of the program: exit status `code`, then the
// header, the address line naming the check marked "// check: MARKER" in
// solver/main.cpp, one plain line for the start-up routine and an empty
// line, each ending with CR LF.
void ExpectProgramReport(const RunResult& r, int code, const std::string& marker);

// The line of the check marked "// check: MARKER" in a source file, named
// relative to the source root.
int MarkedLine(const std::string& source, const std::string& marker);
