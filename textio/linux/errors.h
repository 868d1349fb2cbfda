#pragma once
#include <cstdint>

// The Linux error number err (positive, as the kernel's -errno result
// negated) as the home platform's OS error number, which Errno2InOutRes maps
// to an I/O result. `writing` tells a failed write from a failed read or open.
uint32_t PosixErrorNumber(int err, bool writing);

// Stores the error of a failed system call (its result, -errno) through
// Errno2InOutRes.
void StoreOSError(long result, bool writing);
