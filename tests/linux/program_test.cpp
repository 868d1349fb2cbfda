// The release programs as built: nothing of a C library in them, and
// nothing that the kernel or a C library's start-up would run before the
// program's own entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

std::string Output(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << command;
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
        std::string symbols = Output("nm --format=posix " + program);
        ASSERT_FALSE(symbols.empty());
        size_t lines = 0;
        for (size_t at = 0, end; at < symbols.size(); at = end + 1) {
            end = symbols.find('\n', at);
            std::string line = symbols.substr(at, end - at);
            std::string name = line.substr(0, line.find(' '));
            char type = line.size() > name.size() + 1 ? line[name.size() + 1] : '?';
            EXPECT_FALSE(std::regex_match(name, libc)) << line;
            EXPECT_NE(type, 'U') << "undefined: " << line;
            lines++;
        }
        EXPECT_GT(lines, 20u);
        EXPECT_EQ(Output("readelf --program-headers --wide " + program).find("INTERP"), std::string::npos)
            << "no program interpreter";
    }
}

// The start-up runs no constructors: there must be none to run.
TEST(Program, HasNoInitializationArrays)
{
    const std::regex section(R"(\]\s+(\.init_array|\.preinit_array|\.fini_array|\.ctors|\.dtors|\.init|\.fini)\s+\S+\s+\S+\s+\S+\s+([0-9a-f]+))");
    for (const std::string& program : Programs()) {
        SCOPED_TRACE(program);
        std::string sections = Output("readelf --section-headers --wide " + program);
        ASSERT_NE(sections.find(".text"), std::string::npos);
        for (std::sregex_iterator m(sections.begin(), sections.end(), section), end; m != end; ++m)
            EXPECT_EQ(std::stoul((*m)[2].str(), nullptr, 16), 0u) << (*m)[0].str();
    }
}

}  // namespace
