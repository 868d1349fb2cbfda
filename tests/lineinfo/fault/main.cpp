// A main program that stores through a null pointer at a known line. The
// pointer is read on the line before, so the faulting store is the first
// instruction of its own line.
#include "runtime/runerror.h"
#include "solver/main.h"

int* volatile Target = nullptr;

void program::main()
{
    InitializeUnits();
    int* p = Target;
    *p = 1;  // the fault
    Halt(0);
}
