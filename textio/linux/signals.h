#pragma once
// The signal numbers the Linux layer names, the same on every processor it
// supports (each processor's kernel.h names its fault signals with them).

namespace kernel {

inline constexpr int SIGILL = 4, SIGTRAP = 5, SIGBUS = 7, SIGFPE = 8, SIGKILL = 9, SIGSEGV = 11, SIGPIPE = 13,
                     SIGXFSZ = 25;

}  // namespace kernel
