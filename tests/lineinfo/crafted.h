#pragma once
// Whole debug images of a chosen size, built with dwarfbuilder: one as a
// compiler writes them and hostile ones whose parts all point at the same
// abbreviation tables or range list. Used by the tests and the benchmark.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dwarfbuilder.h"

struct CraftedImage {
    Bytes line, info, abbrev, ranges;
    std::vector<uint64_t> targets;  // return addresses inside named routines
    DebugImage Image() const;
    size_t DebugSize() const { return line.size() + info.size() + abbrev.size() + ranges.size(); }
};

// Units with a table of their own, codes 1, 2, 3, as compilers write them.
CraftedImage NormalImage(size_t size);
// One unit holding every routine, as one large translation unit gives.
CraftedImage OneUnitImage(size_t size);
// Units sharing `tables` abbreviation tables in turn, each table of `decls`
// declarations with codes from 1024 up, the used ones last.
CraftedImage SharedTablesImage(size_t size, int tables, int decls);
// One unit whose routines all name the same long .debug_ranges list.
CraftedImage SharedRangesImage(size_t size);
