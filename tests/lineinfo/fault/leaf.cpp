// A main program whose fault lies in a routine that calls nothing, with a
// frame of its own: Clear stores through each pointer it is given, counting
// them in a variable on its own stack, and the second pointer is null. The
// faulting store lies inside the loop, before the loop's branch back, so the
// routine's frame is set up when it faults on every processor (the restore
// of the frame pointer lies after the loop), and the count on the stack
// keeps a frame even where the compiler drops the frame pointer of a
// routine that calls nothing and uses no stack (x86-64). The report names
// the line of the faulting store, then the line of main that called Clear.
#include "runtime/runerror.h"
#include "solver/main.h"

static int Cell = 1;
static int* volatile Cells[] = {&Cell, nullptr};
static volatile int Count = 2;

[[gnu::noinline]] static int Clear(int* volatile const* cells, int count)
{
    volatile int cleared = 0;
    for (int i = 0; i < count; i++) {
        *cells[i] = 0;  // the fault
        cleared = cleared + 1;
    }
    return cleared;
}

void program::main()
{
    InitializeUnits();
    Count = Clear(Cells, Count);  // the call
    Halt(0);
}
