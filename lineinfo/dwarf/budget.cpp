/*
 * Keeps a lookup's byte budget in static counters; StartBudget clears the bytes spent but leaves
 * the header count running.
 */
#include "lineinfo/dwarf/budget.h"
#include "lineinfo/workcounts.h"

static uint64_t Limit;
static uint64_t Spent;
static uint64_t Headers;

uint64_t BudgetLimit(const DebugImage& d)
{
    uint64_t alt = d.alt != nullptr ? 2 * uint64_t{d.alt->abbrev.size} : 0;
    return 2 * uint64_t{d.abbrev.size} + alt + d.ranges.size + d.rnglists.size + 64 * 1024;
}

void StartBudget(const DebugImage& d)
{
    Spent = 0;
    Limit = BudgetLimit(d);
}

bool Spend(uint64_t n)
{
    // Tested before adding: with 1 byte left, a step of 100 still passes and the next fails.
    if (Spent >= Limit)
        return false;
    Spent += n;
    return true;
}

uint64_t BudgetSpent()
{
    return Spent;
}

uint64_t HeadersRead()
{
    return Headers;
}

void CountHeader()
{
    Headers++;
}
