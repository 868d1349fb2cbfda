// Four-line reports against debug images of one size, each as a ratio to a
// normal image of that size measured in the same run (one unit holding all
// routines, the costliest normal shape): images whose units share
// abbreviation tables of high codes (of 20 000 declarations, more than the
// index has slots for, and of 4 000), and routines sharing one long range
// list. Before the lookups were bounded the shared tables took seconds.
//   lineinfo_lookup [MIB] [REPORTS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/lineinfo/crafted.h"

static double MsPerReport(const CraftedImage& m, int reports)
{
    DebugImage d = m.Image();
    int named = 0;
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < reports; r++) {
        for (uint64_t t : m.targets) {
            LineAnswer a{};
            LookupLine(d, t, a);
            named += a.routine.len != 0;
        }
    }
    std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start;
    if (named == 0)
        std::printf("  (no routine named)\n");
    return ms.count() / reports;
}

int main(int argc, char** argv)
{
    size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4;
    int reports = argc > 2 ? std::atoi(argv[2]) : 20;
    size_t size = mib << 20;
    struct Kind {
        const char* name;
        CraftedImage image;
    } kinds[] = {
        {"normal, one unit", OneUnitImage(size)},
        {"normal, many units", NormalImage(size)},
        {"one shared table, codes >= 1024", SharedTablesImage(size, 1, 20000)},
        {"two shared tables in turn", SharedTablesImage(size, 2, 20000)},
        {"one shared table of 4000 codes", SharedTablesImage(size, 1, 4000)},
        {"two such tables in turn", SharedTablesImage(size, 2, 4000)},
        {"one shared range list", SharedRangesImage(size)},
    };
    std::printf("Four-line report, %zu MiB of debug sections, %d reports each:\n", mib, reports);
    double base = 0;
    for (Kind& k : kinds) {
        double ms = MsPerReport(k.image, reports);
        if (base == 0)
            base = ms;
        std::printf("  %-34s %8.3f ms  %6.2fx  (%zu bytes)\n", k.name, ms, ms / base, k.image.DebugSize());
    }
}
