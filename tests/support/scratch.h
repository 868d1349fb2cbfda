#pragma once
// The scratch directory of the platform's own test tree under one name, for
// the cases that both the Linux and the Windows unit tests run.
#ifdef _WIN32
#include "tests/windows/support.h"
using TestDir = ScratchDir;
#else
#include "tests/support/process.h"
using TestDir = TempDir;
#endif
