// The start-up above the OS layer: fault handler, exit status 0, then the
// main program with an empty frame chain. The main program never returns.
#include "runtime/runerror.h"
#include "solver/main.h"
#include "textio/os.h"

static void FaultToRunError(uint16_t code, void* address, void* frame)
{
    HandleFaultAddrFrame(code, address, frame);
}

void ProgramEntry()
{
    do_installfaulthandler(FaultToRunError);
    operatingsystem_result = 0;
    do_callmain(program::main);
}
