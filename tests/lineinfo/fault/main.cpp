// A main program that stores through a null pointer at a known line. The
// pointer is read on the line before, and the zero stored needs no register
// loaded for it (AArch64 has a zero register), so the faulting store is the
// first instruction of its own line on x86-64 and AArch64 alike.
#include "solver/main.h"
#include "runtime/runerror.h"

int* volatile Target = nullptr;

void program::main()
{
    InitializeUnits();
    int* p = Target;
    *p = 0;  // the fault
    Halt(0);
}
