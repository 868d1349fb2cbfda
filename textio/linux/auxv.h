#pragma once
// The auxiliary vector: what the kernel tells a process of itself at its
// start (the program's entry, the page size, ...), a list of type and value
// pairs ended by AT_NULL.
#include <cstdint>

// The start-up of the release programs records the initial stack that the
// kernel left (argument count, arguments, environment, auxiliary vector).
void RecordInitialStack(const uint64_t* stack);
// The value of an auxiliary-vector entry on such a stack; 0 if absent.
uint64_t StackAuxValue(const uint64_t* stack, uint64_t type);
// The value of an entry of this process's auxiliary vector: from the
// initial stack when the start-up recorded it, else from the kernel's copy
// in /proc/self/auxv (under a C library's start-up the initial stack is not
// ours to read); 0 if absent or unreadable.
uint64_t AuxValue(uint64_t type);
