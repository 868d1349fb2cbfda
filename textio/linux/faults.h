#pragma once
#include <cstdint>

// The inaccessible page below the fault handler's stack, of the kernel's
// page size and on its boundary; 0 before the fault handler is installed,
// or when it has no stack of its own.
uintptr_t AltStackGuardPage();

// The frame the report of a fault walks from, read from the signal
// context: the interrupted frame pointer, or, where a routine that calls
// nothing keeps no return address in its record, a record made for it.
// overflow: the fault is a stack overflow (nothing is written to the
// interrupted stack then).
void* FaultFrame(const void* context, bool overflow);
