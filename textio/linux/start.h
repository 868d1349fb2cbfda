#pragma once
#include <cstdint>

// The program's dynamic section as the kernel leaves it in a static
// position-independent program.
struct ElfDyn {
    int64_t tag;
    uint64_t value;
};

// The C-library-free start-up, called by the processor's _start with the
// initial stack pointer and the run-time address of _DYNAMIC (null when the
// program has none). Linked into the release programs only.
extern "C" [[noreturn]] void StartProgram(const uint64_t* stack, const ElfDyn* dynamic);
