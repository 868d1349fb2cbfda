// The process entry of the release program, which links no C run-time: the
// linker names it as the image's entry point (-Wl,-e,TovraxStart). Windows
// calls it like an ordinary routine, with the stack aligned as at any call.
// The program has no global constructors to run, and it takes no arguments.
#include "textio/os.h"

extern "C" [[noreturn]] void TovraxStart()
{
    ProgramEntry();
}
