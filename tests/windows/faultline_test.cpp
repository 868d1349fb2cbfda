// A processor fault's report names the faulting line itself. The faulting
// instruction is the first of its line, so a lookup that steps back one
// byte, as it must for return addresses, would name the line before.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/windows/faultline.h"
#include "tests/windows/support.h"

namespace {

TEST(FaultLine, FirstAddressLineNamesTheFaultingLine)
{
    ScratchDir dir;
    ChildResult r = RunChild("tovrax_faultline.exe", {}, dir.path);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 216u);
    std::smatch m;
    std::regex first("Runtime error 216 at \\$([0-9A-F]{16})\r\n  \\$\\1  ([^\r\n]*)\r\n");
    ASSERT_TRUE(std::regex_search(r.out, m, first)) << r.out;
    EXPECT_EQ(m[2].str(),
              "StoreThroughNull,  line " + std::to_string(FaultLine) + " of tests/windows/faultline.cpp")
        << r.out;
}

}  // namespace
