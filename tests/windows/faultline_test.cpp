// A processor fault's report names the faulting line itself and the
// routines that called it, wherever the fault lies.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/windows/faultline.h"
#include "tests/windows/support.h"

namespace {

const std::string Source = "tests/windows/faultline.cpp";

// The report's lines after its header: address, the name of the routine
// each names ("" for a plain address) and all that follows the address.
struct ReportLine {
    std::string address, routine, text;
};

std::vector<ReportLine> ReportLines(const std::string& out)
{
    std::vector<ReportLine> lines;
    std::regex line("  \\$([0-9A-F]{16})((?:  ([A-Za-z_]\\w*),  line \\d+ of [^\r\n]*)?)\r\n");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        lines.push_back({(*it)[1].str(), (*it)[3].str(), (*it)[2].str()});
    return lines;
}

// The faulting instruction is the first of its line, so a lookup that steps
// back one byte, as it must for return addresses, would name the line before.
TEST(FaultLine, FirstAddressLineNamesTheFaultingLine)
{
    ScratchDir dir;
    ChildResult r = RunChild("tovrax_faultline.exe", {}, dir.path);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 216u);
    std::smatch m;
    std::regex first("Runtime error 216 at \\$([0-9A-F]{16})\r\n  \\$\\1  ([^\r\n]*)\r\n");
    ASSERT_TRUE(std::regex_search(r.out, m, first)) << r.out;
    EXPECT_EQ(m[2].str(), "StoreThroughNull,  line " + std::to_string(FaultLine) + " of " + Source) << r.out;
}

// The first address line, and the routines the report names after it, in
// order, for a fault where the program's own frame records are not all
// there:
// - in a system routine: no line of the program; the walk goes on from the
//   routine that called it;
// - in the stack probe: no line; its caller's name comes first;
// - on the first instruction of a routine that sets up no frame, which
//   begins where the routine before it ends: the line and the unwind data
//   are that routine's own, not its neighbour's (the compiler lists the
//   later routine's entry first, so the name alone would not tell); having
//   no record, it is stood for by its caller's, whose return address names
//   FaultMain;
// - on the second instruction of a prologue, after the frame pointer was
//   pushed and before the frame was set: that push is the routine's record,
//   whose return address names its caller.
TEST(FaultLine, WalkNamesTheCallersOfAFaultOutsideAnOrdinaryFrame)
{
    const std::string boundary = "  StoreAtBoundary,  line " + std::to_string(BoundaryLine) + " of " + Source;
    struct Case {
        const char* argument;
        uint32_t code;
        std::string first;
        std::vector<std::string> walk;
    } cases[] = {
        {"outside", 216, "", {"CallOutside", "FaultMain"}},
        {"overflow", 202, "", {"LargeFrame", "Descend", "Descend"}},
        {"boundary", 216, boundary, {"FaultMain"}},
        {"prologue", 216, "", {"CallPrologue", "FaultMain"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        ScratchDir dir;
        ChildResult r = RunChild("tovrax_faultline.exe", {c.argument}, dir.path);
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.status, c.code) << "98: the boundary routines do not adjoin";
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex("^Runtime error (\\d+) at \\$([0-9A-F]{16})\r\n")))
            << r.out;
        EXPECT_EQ(m[1].str(), std::to_string(c.code));
        std::vector<ReportLine> lines = ReportLines(r.out);
        ASSERT_GT(lines.size(), c.walk.size()) << r.out;
        EXPECT_EQ(lines[0].address, m[2].str()) << r.out;
        EXPECT_EQ(lines[0].text, c.first) << r.out;
        for (size_t i = 0; i < c.walk.size(); i++)
            EXPECT_EQ(lines[i + 1].routine, c.walk[i]) << i << "\n" << r.out;
    }
}

// A statement whose bytes exactly fill a channel's buffer leaves them there:
// the drain, and its failure on a full device, belong to the next statement,
// whose byte no longer fits. The report names that statement's line.
TEST(FaultLine, FailedDrainIsReportedByTheStatementThatOverflows)
{
    if (!UnderWine())
        GTEST_SKIP() << "needs Wine's drive Z: onto the host's /dev/full";
    ScratchDir dir;
    ChildResult r = RunChild("tovrax_faultline.exe", {"fill"}, dir.path);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 101u);
    std::vector<ReportLine> lines = ReportLines(r.out);
    ASSERT_GE(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0].routine, "WriteStatement") << r.out;
    EXPECT_EQ(lines[1].text, "  FillThenOverflow,  line " + std::to_string(OverflowLine) + " of " + Source)
        << r.out;
}

}  // namespace
