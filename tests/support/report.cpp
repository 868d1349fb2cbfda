#include "tests/support/report.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <vector>

#ifndef TOVRAX_SOURCE_DIR
#define TOVRAX_SOURCE_DIR "."
#endif

int MarkedLine(const std::string& source, const std::string& marker)
{
    std::ifstream src(TOVRAX_SOURCE_DIR "/" + source);
    int n = 0;
    for (std::string line; std::getline(src, line);) {
        n++;
        if (line.find("// check: " + marker) != std::string::npos)
            return n;
    }
    ADD_FAILURE() << "no check marked " << marker << " in " << source;
    return -1;
}

namespace {

std::string NamedLine(const std::string& hex, const std::string& marker)
{
    return "  $" + hex + "  main,  line " + std::to_string(MarkedLine("solver/main.cpp", marker)) +
           " of solver/main.cpp";
}

const char* const ReadChecks[] = {"read A", "read B", "read C", "read D"};

}  // namespace

namespace {

enum class Names { Plain, Named, PlainOrRoutine };

void ExpectReport(const RunResult& r, int code, const std::string& marker, Names names)
{
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, code);
    std::vector<std::string> lines;
    ASSERT_TRUE(SplitCrLf(r.out, lines)) << r.out;
    ASSERT_EQ(lines.size(), 4u) << r.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m,
                                 std::regex("Runtime error " + std::to_string(code) + " at \\$([0-9A-F]{16})")))
        << lines[0];
    std::string hex = m[1].str();
    if (names == Names::PlainOrRoutine) {
        EXPECT_TRUE(lines[1] == "  $" + hex || lines[1] == "  $" + hex + "  main") << lines[1];
    } else if (names == Names::Plain) {
        EXPECT_EQ(lines[1], "  $" + hex);
    } else if (!marker.empty()) {
        EXPECT_EQ(lines[1], NamedLine(hex, marker));
    } else {
        bool any = false;
        for (const char* read : ReadChecks)
            any = any || lines[1] == NamedLine(hex, read);
        EXPECT_TRUE(any) << lines[1];
    }
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("  \\$[0-9A-F]{16}"))) << lines[2];
    EXPECT_NE(lines[2].substr(0, 19), lines[1].substr(0, 19));
    EXPECT_EQ(lines[3], "");
}

}  // namespace

void ExpectProgramReport(const RunResult& r, int code, const std::string& marker, bool named)
{
    ExpectReport(r, code, marker, named ? Names::Named : Names::Plain);
}

void ExpectProgramReportPlainOrRoutine(const RunResult& r, int code)
{
    ExpectReport(r, code, "", Names::PlainOrRoutine);
}
