#pragma once
#include <cstddef>
#include <cstdint>

#include "lineinfo/symbols/symbols.h"

// What the format readers of this folder share.

// Where a routine's symbol lies: its name's place, inline or in the string
// table. found is false when no symbol holds the address.
struct SymbolHit {
    bool found;
    bool inlineName;        // COFF: the name is the 8 bytes at `name`
    const uint8_t* name;    // inline name
    uint64_t stringOffset;  // else its offset in the string table
};

SymbolHit ElfSymbolAt(const SymbolTable& t, uint64_t address);
SymbolHit CoffSymbolAt(const SymbolTable& t, uint64_t address);
