#pragma once
#include <cstdint>

// The inaccessible page below the fault handler's stack, of the kernel's
// page size and on its boundary; 0 before the fault handler is installed,
// or when it has no stack of its own.
uintptr_t AltStackGuardPage();
