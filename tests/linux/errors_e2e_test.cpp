// The OS errors a user can cause, end to end: each becomes the exit status
// and the report of the check that met it, with the Linux error translated
// to the home platform's number first (doc/report.md, "Exit status").
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>

#include "tests/support/process.h"
#include "tests/support/report.h"

namespace {

struct ErrorCase {
    const char* name;
    const char* error;  // what the kernel says
    // Makes the condition in the run's directory.
    void (*make)(const std::string& dir);
    int status;
    const char* check;        // the check of solver/main.cpp that reports it
    bool named = true;        // false: the report's lines stay plain
    bool limitFiles = false;  // run with room for no descriptor beyond the standard three
};

namespace fs = std::filesystem;

void Link(const std::string& dir, const std::string& name, const std::string& target)
{
    fs::create_symlink(target, dir + "/" + name);
}

const ErrorCase Cases[] = {
    {"input missing", "ENOENT", [](const std::string&) {}, 2, "reset"},
    {"input under a plain file", "ENOTDIR",
     [](const std::string& d) {
         WriteFile(d + "/plain", "1 2 3 4");
         Link(d, "tovrax.in", "plain/tovrax.in");
     },
     3, "reset"},
    {"input a link to itself", "ELOOP", [](const std::string& d) { Link(d, "tovrax.in", "tovrax.in"); }, 3,
     "reset"},
    {"input named longer than a name may be", "ENAMETOOLONG",
     [](const std::string& d) { Link(d, "tovrax.in", std::string(300, 'n')); }, 3, "reset"},
    // The report's own open of the program fails the same way: plain lines.
    {"no descriptor left for the input", "EMFILE",
     [](const std::string& d) { WriteFile(d + "/tovrax.in", "1 2 3 4"); }, 4, "reset", false, true},
    {"input a directory", "EISDIR", [](const std::string& d) { fs::create_directory(d + "/tovrax.in"); }, 5,
     "reset"},
    {"output a directory", "EISDIR",
     [](const std::string& d) {
         WriteFile(d + "/tovrax.in", "1 2 3 4");
         fs::create_directory(d + "/tovrax.out");
     },
     5, "rewrite"},
    {"input unreadable", "EIO", [](const std::string& d) { Link(d, "tovrax.in", "/proc/self/mem"); }, 161,
     "read A"},
    {"output on a full device", "ENOSPC",
     [](const std::string& d) {
         WriteFile(d + "/tovrax.in", "1 2 3 4");
         Link(d, "tovrax.out", "/dev/full");
     },
     101, "close G"},
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

struct OsError : ::testing::TestWithParam<ErrorCase> {};

TEST_P(OsError, EndsWithItsStatusAndReport)
{
    const ErrorCase& c = GetParam();
    if (ProgramIsWindows())
        GTEST_SKIP() << "Linux errors; the Windows program runs under Wine";
    if (c.limitFiles && !ProgramStartsAlone())
        GTEST_SKIP() << "a runner or a dynamic loader in the program's process needs descriptors of its own";
    TempDir dir;
    c.make(dir.path);
    RunOptions o;
    o.dir = dir.path;
    if (c.limitFiles)
        o.childSetup = [] {
            rlimit files{3, 3};
            return setrlimit(RLIMIT_NOFILE, &files) == 0;
        };
    SCOPED_TRACE(c.error);
    ExpectProgramReport(RunProgram(o), c.status, c.check, c.named);
}

INSTANTIATE_TEST_SUITE_P(Linux, OsError, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<ErrorCase>& i) {
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

}  // namespace
