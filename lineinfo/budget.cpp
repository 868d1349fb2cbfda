/*
 * Meters work against a limit set from section sizes; before StartBudget the limit is zero and
 * Spend refuses.
 */
#include "lineinfo/budget.h"

static uint64_t g_limit;
static uint64_t g_spent;
static uint64_t Headers;

uint64_t BudgetLimit(const DebugImage& d) {
    return 2 * uint64_t{d.abbrev.size} + d.ranges.size + d.rnglists.size + 64 * 1024;
}

void StartBudget(const DebugImage& d) {
    g_spent = 0;
    g_limit = BudgetLimit(d);
}

bool Spend(uint64_t n) {
    // Tested before adding, so the last spend may overshoot.
    if (g_spent >= g_limit) return false;
    g_spent += n;
    return true;
}

uint64_t BudgetSpent() { return g_spent; }

uint64_t HeadersRead()
{
    return Headers;
}

void CountHeader()
{
    Headers++;
}
