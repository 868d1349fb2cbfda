// The process's auxiliary vector, read where the start-up left it.
#include "textio/linux/auxv.h"

#include "textio/linux/syscall.h"

using namespace kernel;

static const uint64_t* InitialStack;  // null under a C library's start-up

void RecordInitialStack(const uint64_t* stack)
{
    InitialStack = stack;
}

// Past argc, the arguments and the environment, each list ended by null.
uint64_t StackAuxValue(const uint64_t* stack, uint64_t type)
{
    const uint64_t* p = stack + 1 + stack[0] + 1;
    while (*p != 0)
        p++;
    for (p++; p[0] != AT_NULL; p += 2)
        if (p[0] == type)
            return p[1];
    return 0;
}

static uint64_t ProcAuxValue(uint64_t type)
{
    long fd = OpenAt("/proc/self/auxv", O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    uint64_t pair[2];
    uint64_t value = 0;
    while (Read(static_cast<int>(fd), pair, sizeof pair) == sizeof pair && pair[0] != AT_NULL)
        if (pair[0] == type)
            value = pair[1];
    Close(static_cast<int>(fd));
    return value;
}

uint64_t AuxValue(uint64_t type)
{
    return InitialStack != nullptr ? StackAuxValue(InitialStack, type) : ProcAuxValue(type);
}
