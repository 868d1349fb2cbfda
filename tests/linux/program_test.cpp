// The release programs as built: nothing of a C library in them, and
// nothing that the kernel or a C library's start-up would run before the
// program's own entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/tools.h"

namespace {

std::string Output(const std::string& command)
{
    int status = -1;
    std::string out = RunCapture(command, &status);
    EXPECT_EQ(status, 0) << command;
    return out;
}

std::vector<std::string> Programs()
{
    std::filesystem::path dir = std::filesystem::path(ProgramPath()).parent_path();
    return {(dir / "tovrax").string(), (dir / "tovrax_pie").string()};
}

TEST(Program, HasNoCLibrarySymbols)
{
    // Names every C library brings along: its start-up, allocator, stdio and errno.
    const std::regex libc(
        "^(__libc_.*|_IO_.*|__errno_location|errno|malloc|calloc|realloc|free|printf|fprintf|puts|"
        "exit|_exit|atexit|__cxa_atexit|abort|__stack_chk_fail|__assert_fail|_init|_fini|"
        "__sigsetjmp|siglongjmp|sigaction|getauxval|open|read|write|.*@GLIBC.*)$");
    for (const std::string& program : Programs()) {
        SCOPED_TRACE(program);
        std::vector<Symbol> symbols = ReadSymbols("nm", program);
        for (const Symbol& s : symbols) {
            EXPECT_FALSE(std::regex_match(s.name, libc)) << s.name;
            EXPECT_NE(s.type, 'U') << "undefined: " << s.name;
        }
        EXPECT_GT(symbols.size(), 20u);
        EXPECT_EQ(Output("readelf --program-headers --wide " + ShellQuote(program)).find("INTERP"),
                  std::string::npos)
            << "no program interpreter";
    }
}

// The start-up runs no constructors: there must be none to run.
TEST(Program, HasNoInitializationArrays)
{
    const std::regex section(
        R"(\]\s+(\.init_array|\.preinit_array|\.fini_array|\.ctors|\.dtors|\.init|\.fini)\s+\S+\s+\S+\s+\S+\s+([0-9a-f]+))");
    for (const std::string& program : Programs()) {
        SCOPED_TRACE(program);
        std::string sections = Output("readelf --section-headers --wide " + ShellQuote(program));
        ASSERT_NE(sections.find(".text"), std::string::npos);
        for (std::sregex_iterator m(sections.begin(), sections.end(), section), end; m != end; ++m)
            EXPECT_EQ(std::stoul((*m)[2].str(), nullptr, 16), 0u) << (*m)[0].str();
    }
}

}  // namespace
