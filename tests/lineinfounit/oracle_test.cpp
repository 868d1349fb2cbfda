// The lookup against an independent oracle: every return address of the
// main program, named as addr2line names the address before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/lineinfounit.h"
#include "tests/lineinfounit/lookup.h"
#include "tests/support/bounded.h"
#include "tests/support/tools.h"

namespace {

TEST(GetLineInfo, AgreesWithAddr2LineOverTheMainProgram)
{
    uint64_t start = 0, size = 0;
    MainProgram(start, size);
    ASSERT_NE(size, 0u) << "main program not found in " << ProgramFile;
    std::vector<uint64_t> returns, before;
    // Return addresses lie one past the byte asked about: with start 0x1000 and size 0x20 they run
    // from 0x1001 to 0x1020, and the oracle gets 0x1000 to 0x101F.
    for (uint64_t a = start + 1; a <= start + size; a++) {
        returns.push_back(a);
        before.push_back(a - 1);
    }
    std::vector<OracleAnswer> expected = AskAddr2line(ProgramTool("addr2line"), ProgramFile, before);
    ASSERT_EQ(expected.size(), returns.size());
    LineInfoTestSeams.file = ProgramFile.c_str();
    int compared = 0;
    for (size_t i = 0; i < returns.size(); i++) {
        BoundedString routine, source;
        int32_t line;
        ASSERT_TRUE(GetLineInfo(reinterpret_cast<void*>(returns[i]), routine, source, line));
        EXPECT_EQ(Str(routine), "main") << std::hex << returns[i];
        // The oracle knows no line here, so only the routine is compared.
        if (expected[i].line == 0)
            continue;
        EXPECT_EQ(Str(source), expected[i].file) << std::hex << returns[i];
        EXPECT_EQ(line, expected[i].line) << std::hex << returns[i];
        compared++;
    }
    // These lookups ran in the test's own process, not a child, so the seam would otherwise stay
    // set for later tests.
    LineInfoTestSeams.file = nullptr;
    // Guards against passing with nearly every address skipped above.
    EXPECT_GT(compared, 100);
}

}  // namespace
