// The process entry of a program over a C run-time, whose start-up calls
// main: it hands over to the start-up above the OS layer.
#include "textio/os.h"

int main()
{
    ProgramEntry();
}
