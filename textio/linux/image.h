#pragma once
#include <cstdint>

// The start-up of the release programs records the initial stack that the
// kernel left (argument count, arguments, environment, auxiliary vector).
void RecordInitialStack(const uint64_t* stack);
// The value of an auxiliary-vector entry on such a stack; 0 if absent.
uint64_t StackAuxValue(const uint64_t* stack, uint64_t type);
