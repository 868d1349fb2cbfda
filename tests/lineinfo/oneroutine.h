#pragma once
// The image the reader's unit tests shape around one fact: one compile unit
// over [0x1000, 0x1100) whose one routine covers all of it, its low bound an
// address and its high bound a size, and a line program of one file,
// "solver/main.cpp", with line 10 at 0x1000 and line 11 at 0x1010.
#include <cstdint>
#include <string>
#include <vector>

#include "dwarfbuilder.h"

struct OneRoutine {
    uint16_t version = 5;
    std::string name = "alpha";
    uint64_t unitCode = 1, routineCode = 2;  // of their declarations
    // Codes of declarations of variables, a name alone, that the table holds
    // ahead of the unit's declaration and between it and the routine's.
    std::vector<uint64_t> declaredAhead = {}, declaredBetween = {};
    // When not 0, the code of an entry "other" in the unit before the routine's.
    uint64_t otherEntry = 0;
};

struct OneRoutineImage {
    Bytes line, info, abbrev;
    DebugImage Image() const;
};

OneRoutineImage OneRoutineOf(const OneRoutine& r);
