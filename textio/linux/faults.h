#pragma once
#include <cstdint>

// The page just below the fault handler's stack, which is kept unmapped;
// 0 before the fault handler is installed.
uintptr_t AltStackGuardPage();
