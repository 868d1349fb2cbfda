#pragma once
#include <string>

#include "tests/support/process.h"

// The report of a failed run of the program: exit status `code`, then the
// header, the address line, one plain line for the start-up routine (at
// another address) and an empty line, each ending with CR LF. The address
// line names the check marked "// check: MARKER" in solver/main.cpp by
// routine, line and file, or is plain when `named` is false; an empty
// marker accepts any of the read checks.
void ExpectProgramReport(const RunResult& r, int code, const std::string& marker, bool named = true);
// The same report whose address line is plain or, from damaged line
// information, names the routine alone ("  main").
void ExpectProgramReportPlainOrRoutine(const RunResult& r, int code);

// The report of a program without line information whose symbol table
// names the routines: the address line "  $ADDRESS  main", then the
// start-up routine's line naming the routine that the tool nm lists around
// the call before its address (plain where nm lists none), unqualified.
// program is the file that ran, whose load bias the main program's address
// tells.
void ExpectSymbolReport(const RunResult& r, int code, const std::string& program);
// The routine nm lists for the instruction at address in program: the
// defined code symbol holding it (an ELF symbol by its size; a PE one, of
// no size, the nearest at or below), demangled and unqualified; empty for
// none.
std::string NmRoutine(const std::string& program, uint64_t address);
// What program was moved by from its link-time addresses when it ran, from
// an address of its main program as it ran (program::main's code holds
// address - 1, as it holds a return address's call): 0 for a program run
// where it was linked. Pages are 4 KiB or larger, so the bias keeps an
// address's low 12 bits; a main program below 4 KiB leaves one choice.
uint64_t LinkBias(const std::string& program, uint64_t inMain);

// The line of the check marked "// check: MARKER" in a source file, named
// relative to the source root.
int MarkedLine(const std::string& source, const std::string& marker);
