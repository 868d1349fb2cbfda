#pragma once
#include <cstdint>

// The start-up records the program's entry point from the auxiliary vector
// (AT_ENTRY): do_moduleanchor's value.
void RecordEntryAnchor(uint64_t entry);
