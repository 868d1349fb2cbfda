#pragma once
#include <cstdint>

// Pending I/O result; 0 means none. Channel operations write it, IOCheck
// reads and clears it.
extern uint16_t InOutRes;
