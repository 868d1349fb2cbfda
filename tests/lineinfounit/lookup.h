#pragma once
#include <cstdint>
#include <string>

#include "tests/support/process.h"

// What the tests of the run-time's line-information lookup share: the
// program built with the tests, the start of a lookup in a child, the main
// program's addresses and the build's split pair.

// The program built with the tests, whose line information they read.
extern const std::string ProgramFile;

// The run-time started as before a main program, with the line information
// read from lineInfoFile.
void StartLineInfo(const char* lineInfoFile);

// The link-time address and size of the main program in ProgramFile.
void MainProgram(uint64_t& start, uint64_t& size);

// True when the line information names the routine main for address, with
// its source: the symbol table, which names the routine alone, does not.
bool Named(uint64_t address);
// The routine the lookup of address names, with no source: what the symbol
// table gives; "" when the lookup fails, names none or names a source.
std::string RoutineAlone(uint64_t address);

// A stripped program and its debug file, copied from the build's split pair.
struct SplitCopy {
    TempDir dir;
    std::string program = dir.File("tovrax"), debug = dir.File("tovrax.debug");
    SplitCopy();
};
