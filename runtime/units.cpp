#include "runtime/inoutres.h"
#include "runtime/lineinfounit.h"
#include "runtime/runerror.h"

// The run-time modules, initialized in this order and finalized in reverse.
// The count is lowered before each final step, so a second exit sequence
// finalizes nothing.

struct UnitEntry {
    void (*init)();
    void (*final)();
};

static void CoreInit()
{
    SysInitStdIO();
    InOutRes = 0;
}

// Only the line-information module has a final step: it closes the sources
// an interrupted lookup left open.
static const UnitEntry Units[] = {
    {CoreInit, nullptr},
    {LineInfoInit, LineInfoFinal},
    {nullptr, nullptr},  // resources: nothing to set up in this program
};

static int InitializedUnits = 0;

void InitializeUnits()
{
    for (const UnitEntry& u : Units) {
        if (u.init != nullptr)
            u.init();
        InitializedUnits++;
    }
}

void FinalizeUnits()
{
    while (InitializedUnits > 0) {
        InitializedUnits--;
        if (Units[InitializedUnits].final != nullptr)
            Units[InitializedUnits].final();
    }
}
