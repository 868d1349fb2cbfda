// A lookup's sources once it is done: neither the program nor its debug
// file stays mapped.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "tests/lineinfounit/lookup.h"
#include "tests/support/childcheck.h"
#include "tests/support/files.h"

namespace {

// How many mappings of the file at path the process holds.
int Mappings(const std::string& path)
{
    std::string maps = ReadFile("/proc/self/maps");
    int n = 0;
    for (size_t at = maps.find(path); at != std::string::npos; at = maps.find(path, at + 1))
        n++;
    return n;
}

// A completed lookup leaves neither the program nor its debug file mapped.
TEST(GetLineInfo, CompletedLookupClosesItsSources)
{
    SplitCopy split;
    uint64_t start = 0, size = 0;
    MainProgram(start, size);
    CheckedRun r = RunCheckedInChild([&] {
        StartLineInfo(split.program.c_str());
        for (int i = 0; i < 2; i++) {
            std::string lookup = "lookup " + std::to_string(i + 1);
            CHILD_CHECK(Named(start + 1), lookup + " does not name main");
            CHILD_CHECK(Mappings(split.program) == 0, lookup + " leaves the program mapped");
            CHILD_CHECK(Mappings(split.debug) == 0, lookup + " leaves the debug file mapped");
        }
        _exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.failed;
}

}  // namespace
