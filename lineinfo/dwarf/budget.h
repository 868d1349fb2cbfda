#pragma once
#include <cstdint>

#include "lineinfo/image/image.h"

// The work one lookup may spend on the parts of the debug data that other
// parts point into: abbreviation tables and range lists, counted in bytes
// stepped over. Entries of every unit may point at the same table or list,
// so without a bound the work would grow with the square of the data. The
// bound is a small multiple of those sections' sizes: ample for what
// compilers write, and it keeps every lookup linear in the size of the data.
// Once spent, table and list reads fail, and the lookup answers with what
// it has found.
void StartBudget(const DebugImage& d);
// The bytes a lookup in d may spend: twice the size of the abbreviation
// tables (its own and those of the file its entries were moved to), the size of the range lists and 64 KiB. The step that spends the
// last of it may run past it by its own size.
uint64_t BudgetLimit(const DebugImage& d);
// Takes n bytes from the budget; false when it was already spent.
bool Spend(uint64_t n);
// Bytes spent since the last StartBudget.
uint64_t BudgetSpent();

// Counts a unit or line-program header read (HeadersRead, workcounts.h).
void CountHeader();
