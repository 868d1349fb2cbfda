/*
 * Compares the output of a failed program run with the exact report expected of it. The public
 * Expect functions each pick a Names mode and hand over to ExpectReport, which takes the address
 * from the header line and builds the next expected line from it. Line numbers are found by
 * scanning the source while the test runs, so moving a check needs no change here. In Symbols mode
 * the routine name comes from the symbol listing, after LinkBias has told how far the program was
 * moved.
 */
#include "tests/support/report.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <vector>

#include "tests/support/tools.h"

#ifndef TOVRAX_SOURCE_DIR
#define TOVRAX_SOURCE_DIR "."
#endif

// Lines count from 1 and the first match wins. The marker may be followed by more text, so one
// that begins a longer marker also matches that one. A file that cannot be opened yields no lines
// and ends in the same failure.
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

enum class Names { Plain, Named, PlainOrRoutine, Symbols };

void ExpectReport(const RunResult& r, int code, const std::string& marker, Names names,
                  const std::string& program = "")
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
    // Copied out because the Symbols branch reuses m for the third line.
    std::string hex = m[1].str();
    if (names == Names::Symbols) {
        EXPECT_EQ(lines[1], "  $" + hex + "  main");
        ASSERT_TRUE(std::regex_match(lines[2], m, std::regex("  \\$([0-9A-F]{16})(  (.*))?"))) << lines[2];
        uint64_t bias = LinkBias(program, std::stoull(hex, nullptr, 16));
        // A return address points just past its call, so one less lies inside the calling routine.
        // An unmatched name group gives an empty string, which equals NmRoutine's answer for no
        // symbol.
        EXPECT_EQ(m[3].str(), NmRoutine(program, std::stoull(m[1].str(), nullptr, 16) - 1 - bias)) << lines[2];
        // Nineteen characters cover two spaces, the dollar sign and sixteen digits, so names are
        // left out of the comparison.
        EXPECT_NE(lines[2].substr(0, 19), lines[1].substr(0, 19));
        EXPECT_EQ(lines[3], "");
        return;
    }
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

void ExpectSymbolReport(const RunResult& r, int code, const std::string& program)
{
    ExpectReport(r, code, "", Names::Symbols, program);
}

// The program's symbol table as nm lists it; its dynamic one when it has
// no other, as the report's own reader takes them.
static std::vector<Symbol> ProgramSymbols(const std::string& program)
{
    std::vector<Symbol> symbols = ReadSymbols(ProgramTool("nm"), program);
    return symbols.empty() ? ReadSymbols(ProgramTool("nm") + " -D", program) : symbols;
}

std::string NmRoutine(const std::string& program, uint64_t address)
{
    bool pe = program.size() > 4 && program.substr(program.size() - 4) == ".exe";
    const Symbol* best = nullptr;
    std::vector<Symbol> symbols = ProgramSymbols(program);
    for (const Symbol& s : symbols) {
        bool code = s.type == 't' || s.type == 'T' || s.type == 'W' || s.type == 'i';
        // Dropping symbols above the address also keeps the unsigned subtraction below from
        // wrapping.
        if (!code || s.name.empty() || s.name[0] == '.' || s.address > address)
            continue;
        if (!pe && (s.size == 0 || address - s.address >= s.size))
            continue;
        if (best == nullptr || s.address > best->address)
            best = &s;
    }
    if (best == nullptr)
        return "";
    std::string name = best->name;
    if (name.rfind("_Z", 0) == 0) {
        name = RunCapture(ProgramTool("c++filt") + " " + ShellQuote(name));
        // For _ZN7program4mainEv the tool prints program::main() and a newline; this cut leaves
        // program::main, and the step past the last colons leaves main.
        name = name.substr(0, name.find_first_of("(\n"));
        size_t colon = name.rfind("::");
        if (colon != std::string::npos)
            name = name.substr(colon + 2);
    }
    return name;
}

uint64_t LinkBias(const std::string& program, uint64_t inMain)
{
    for (const Symbol& s : ProgramSymbols(program)) {
        if (s.name != "_ZN7program4mainEv")
            continue;
        // With the symbol at 0x1230 and inMain 0x555555555241, the byte before is 0x555555555240,
        // whose low 12 bits lie 0x10 past the symbol's: linked is 0x1240 and the bias
        // 0x555555554000.
        uint64_t linked = s.address + ((inMain - 1 - s.address) & 0xfff);
        return s.size == 0 || linked - s.address < s.size ? inMain - 1 - linked : 0;
    }
    ADD_FAILURE() << "nm lists no main program in " << program;
    return 0;
}
