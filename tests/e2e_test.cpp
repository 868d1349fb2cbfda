// The built program run as a user runs it: in a fresh directory, with real
// files, checking "tovrax.out", the exit status and the report byte by byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/readmodel.h"
#include "tests/support/report.h"
#include "tests/support/tools.h"

namespace {

struct Run : ::testing::Test {
    TempDir dir;
    std::string In() const { return dir.File("tovrax.in"); }
    std::string Out() const { return dir.File("tovrax.out"); }
    RunResult Start(RunOptions o = {})
    {
        o.dir = dir.path;
        return RunProgram(o);
    }
};

// ---- Success ----

struct SolveCase {
    const char* name;
    std::string input;
    std::string output;
};

const SolveCase kSolved[] = {
    {"empty file", "", "0"},
    {"ordinary", "1 2 3 4", "2"},
    {"negated inputs", "-1 -2 -3 -4", "2"},
    {"all equal", "1 1 1 1", "0"},
    {"tie goes to the lower position", "3 1 4 1", "0"},
    {"three-way tie after a negative", "1 1 1 10", "1"},
    {"the fourth product is the largest", "3 5 1 2", "3"},
    {"product wraps to zero", "4611686018427387904 2 2 0", "1"},
    {"over two lines", "5\n7 8 9", "2"},
    {"every separator kind", std::string("\t5\r\n\v7\f8\0009 ", 11), "2"},
    {"text after the fourth value", "1 2 3 4 junk", "2"},
    {"ctrl-z ends the values", "12\x1A 34 56 78", "0"},
    {"missing values read as 0", "0 5", "0"},
    {"hexadecimal and binary", "$1 %10 &3 0x4", "2"},
    {"extremes wrap", "9223372036854775807 -9223372036854775808 1 -1", "0"},
};

TEST_F(Run, SolvesAndWritesOneDigit)
{
    for (const SolveCase& c : kSolved) {
        WriteFile(In(), c.input);
        std::filesystem::remove(Out());
        RunResult r = Start();
        ASSERT_TRUE(r.exited) << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.out, "") << c.name << ": nothing on standard output";
        EXPECT_EQ(ReadFile(Out()), c.output) << c.name;
        EXPECT_EQ(ReadFile(In()), c.input) << c.name << ": the input is left as it was";
    }
}

TEST_F(Run, ArgumentsAreIgnored)
{
    WriteFile(In(), "1 2 3 4");
    RunOptions o;
    o.args = {"--help", "tovrax.in", "x"};
    RunResult r = Start(o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(Out()), "2");
}

TEST_F(Run, ReplacesAnEarlierOutput)
{
    WriteFile(In(), "1 1 1 10");
    WriteFile(Out(), "old and longer");
    EXPECT_EQ(Start().status, 0);
    EXPECT_EQ(ReadFile(Out()), "1");
}

// ---- Failures ----

struct FailCase {
    const char* name;
    std::string input;
    const char* check;  // the check that fails
};

const FailCase kFailed[] = {
    {"bad fourth token", "1 2 3 4x", "read D"},
    {"word first", "abc 1 2 3", "read A"},
    {"byte-order mark", "\xEF\xBB\xBF" "1 2 3 4", "read A"},
    {"decimal out of range", "9223372036854775808", "read A"},
    {"comma inside a token", "1,2 3 4 5", "read A"},
    {"prefix without digits", "1 2 0x", "read C"},
    {"second token too long", "1 " + std::string(256, '1'), "read B"},
};

TEST_F(Run, BadTokenLeavesAnEmptyOutput)
{
    for (const FailCase& c : kFailed) {
        SCOPED_TRACE(c.name);
        WriteFile(In(), c.input);
        WriteFile(Out(), "old");
        RunResult r = Start();
        ExpectProgramReport(r, 106, c.check);
        bool exists = false;
        EXPECT_EQ(ReadFile(Out(), &exists), "");
        EXPECT_TRUE(exists);
    }
}

TEST_F(Run, MissingInputLeavesTheOutputUntouched)
{
    ExpectProgramReport(Start(), 2, "reset");
    EXPECT_FALSE(PathExists(Out())) << "not created";
    WriteFile(Out(), "7");
    ExpectProgramReport(Start(), 2, "reset");
    EXPECT_EQ(ReadFile(Out()), "7") << "an old copy survives";
}

TEST_F(Run, InputThatIsADirectoryFailsWith5)
{
    std::filesystem::create_directory(In());
    WriteFile(Out(), "7");
    ExpectProgramReport(Start(), 5, "reset");
    EXPECT_EQ(ReadFile(Out()), "7");
}

TEST_F(Run, OutputThatIsADirectoryFailsWith5)
{
    WriteFile(In(), "1 2 3 4");
    std::filesystem::create_directory(Out());
    ExpectProgramReport(Start(), 5, "rewrite");
    EXPECT_TRUE(std::filesystem::is_directory(Out()));
    EXPECT_TRUE(std::filesystem::is_empty(Out()));
}

// The digit reaches the file only at Close; a failing write there is 101.
TEST_F(Run, WriteFailureAtCloseIs101)
{
    WriteFile(In(), "1 2 3 4");
    std::filesystem::create_symlink("/dev/full", Out());
    ExpectProgramReport(Start(), 101, "close G");
    EXPECT_TRUE(std::filesystem::is_symlink(Out()));
}

// Reading this file fails in the OS; the output was created and stays empty.
TEST_F(Run, ReadFailureGivesTheMappedCode)
{
    if (ProgramIsWindows())
        GTEST_SKIP() << "needs a POSIX file whose reads fail";
    std::filesystem::create_symlink("/proc/self/mem", In());
    ExpectProgramReport(Start(), 161, "read A");
    EXPECT_EQ(ReadFile(Out()), "");
}

// ---- Where the line information comes from ----

// Copies of the program whose line information is moved, stripped or
// damaged; each runs in a work folder of its own.
struct Copy : Run {
    std::string bin, work, copy;
    void SetUp() override
    {
        bin = dir.File("bin");
        work = dir.File("work");
        copy = bin + "/" + std::filesystem::path(ProgramPath()).filename().string();
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(work);
    }
    static std::string Objcopy() { return ProgramTool("objcopy") + " "; }
    static std::string Q(const std::string& path) { return ShellQuote(path); }
    static void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
    static void CopyFile(const std::string& from, const std::string& to)
    {
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    }
    // The program with its .debug_line replaced by what `edit` makes of it.
    void EditedLineTable(void (*edit)(std::string& section))
    {
        std::string section = dir.File("line");
        Shell(Objcopy() + "--dump-section .debug_line=" + Q(section) + " " + Q(ProgramPath()) + " " + Q(dir.File("scratch")));
        std::string bytes = ReadFile(section);
        edit(bytes);
        WriteFile(section, bytes);
        Shell(Objcopy() + "--update-section .debug_line=" + Q(section) + " " + Q(ProgramPath()) + " " + Q(copy));
    }
    // Missing input, then a bad fourth token: both reports, named or plain
    // (or naming the routine alone, when `routineAllowed`).
    void ExpectReports(bool named, bool routineAllowed = false, unsigned timeout = 60)
    {
        RunOptions o;
        o.dir = work;
        o.program = copy;
        o.timeout = timeout;
        RunResult missing = RunProgram(o);
        WriteFile(work + "/tovrax.in", "1 2 3 4x");
        RunResult bad = RunProgram(o);
        if (routineAllowed) {
            ExpectProgramReportPlainOrRoutine(missing, 2);
            ExpectProgramReportPlainOrRoutine(bad, 106);
        } else {
            ExpectProgramReport(missing, 2, "reset", named);
            ExpectProgramReport(bad, 106, "read D", named);
        }
        EXPECT_EQ(ReadFile(work + "/tovrax.out"), "");
    }
};

std::string SplitDir()
{
    return std::filesystem::path(ProgramPath()).parent_path().string() + "/split";
}

TEST_F(Copy, StrippedProgramGivesPlainLines)
{
    Shell(Objcopy() + "--strip-debug " + Q(ProgramPath()) + " " + Q(copy));
    ExpectReports(false);
}

// The stripped program of the debug-link pair, with its debug file beside
// it, in a .debug folder there, damaged or missing: named lines only from a
// debug file that passes its check.
TEST_F(Copy, DebugLinkGivesNamedLinesOnlyFromAVerifiedFile)
{
    if (ProgramIsWindows())
        GTEST_SKIP() << "the debug-link pair is made for the Linux program";
    struct Case {
        const char* name;
        void (*place)(const std::string& bin);  // puts the debug file (or not)
        bool named;
    } cases[] = {
        {"beside the program",
         [](const std::string& bin) { CopyFile(SplitDir() + "/tovrax.debug", bin + "/tovrax.debug"); }, true},
        {"in a .debug folder",
         [](const std::string& bin) {
             std::filesystem::create_directory(bin + "/.debug");
             CopyFile(SplitDir() + "/tovrax.debug", bin + "/.debug/tovrax.debug");
         },
         true},
        {"another checksum",
         [](const std::string& bin) {
             std::string debug = ReadFile(SplitDir() + "/tovrax.debug");
             debug[debug.size() / 2] ^= 1;
             WriteFile(bin + "/tovrax.debug", debug);
         },
         false},
        {"no debug file", [](const std::string&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(bin);
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(work);
        CopyFile(SplitDir() + "/tovrax", copy);
        c.place(bin);
        ExpectReports(c.named);
    }
}

// A FIFO at a debug file's place is passed over at once: its open does not
// wait for a writer, and only a regular file is used. A later place still
// serves. A run that hangs ends by the timeout and fails.
TEST_F(Copy, FifoAtADebugFilePlaceIsPassedOver)
{
    if (ProgramIsWindows())
        GTEST_SKIP() << "the debug-link pair is made for the Linux program";
    std::string id = ReadFile(std::filesystem::path(ProgramPath()).parent_path().string() + "/dist/build-id");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    ASSERT_GT(id.size(), 2u);
    const std::string byId = "lib/debug/.build-id/" + id.substr(0, 2) + "/" + id.substr(2) + ".debug";
    struct Case {
        const char* name;
        std::string fifo;  // under dir
        std::string real;  // under dir, the debug file; empty: none
        bool named;
    } cases[] = {
        {"by build ID, the debug file beside the program", byId, "bin/tovrax.debug", true},
        {"by build ID alone", byId, "", false},
        {"beside the program, the debug file in .debug/", "bin/tovrax.debug", "bin/.debug/tovrax.debug", true},
        {"in .debug/ alone", "bin/.debug/tovrax.debug", "", false},
    };
    CopyFile(SplitDir() + "/tovrax", copy);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.File("lib"));
        std::filesystem::remove_all(bin + "/.debug");
        std::filesystem::remove(bin + "/tovrax.debug");
        std::filesystem::remove(work + "/tovrax.in");
        std::filesystem::create_directories(std::filesystem::path(dir.File(c.fifo)).parent_path());
        ASSERT_EQ(mkfifo(dir.File(c.fifo).c_str(), 0666), 0);
        if (!c.real.empty()) {
            std::filesystem::create_directories(std::filesystem::path(dir.File(c.real)).parent_path());
            CopyFile(SplitDir() + "/tovrax.debug", dir.File(c.real));
        }
        ExpectReports(c.named, false, 10);
    }
}

// A position-independent program relocates itself from its dynamic section,
// which stripping keeps: stripped it runs and gives plain lines, split off
// its debug file (linked by name) it names them.
TEST_F(Copy, StrippedOrSplitPositionIndependentProgramRunsAndReports)
{
    if (ProgramIsWindows())
        GTEST_SKIP() << "a Linux build variant";
    std::string pie = std::filesystem::path(ProgramPath()).parent_path().string() + "/tovrax_pie";
    copy = bin + "/tovrax_pie";
    Shell(Objcopy() + "--strip-all " + Q(pie) + " " + Q(copy));
    ExpectReports(false);
    std::string debug = bin + "/tovrax_pie.debug";
    Shell(Objcopy() + "--only-keep-debug " + Q(pie) + " " + Q(debug));
    Shell(Objcopy() + "--strip-all --add-gnu-debuglink=" + Q(debug) + " " + Q(pie) + " " + Q(copy));
    std::filesystem::remove(work + "/tovrax.in");
    ExpectReports(true);
}

// Half a line table gives no line for the main program, or a wrong one it
// rejects; the routine, read from the entries, may still be named (as in an
// unoptimised build, whose main program lies in the lost half).
TEST_F(Copy, TruncatedLineTableGivesPlainLines)
{
    EditedLineTable([](std::string& s) { s.resize(s.size() / 2); });
    ExpectReports(false, true);
}

TEST_F(Copy, GarbledLineTableGivesPlainLines)
{
    EditedLineTable([](std::string& s) {
        uint32_t x = 12345;
        for (char& c : s) {
            x = x * 1103515245 + 12345;
            c = static_cast<char>(x >> 24);
        }
    });
    ExpectReports(false);
}

TEST_F(Run, PositionIndependentProgramNamesTheSameLines)
{
    if (ProgramIsWindows())
        GTEST_SKIP() << "a Linux build variant";
    RunOptions o;
    o.program = std::filesystem::path(ProgramPath()).parent_path().string() + "/tovrax_pie";
    ExpectProgramReport(Start(o), 2, "reset");
    WriteFile(In(), "1 2 3 4x");
    ExpectProgramReport(Start(o), 106, "read D");
}

// ---- Standard handles ----

TEST_F(Run, UnwritableStandardOutputKeepsTheExitStatus)
{
    if (ProgramIsWindows())
        GTEST_SKIP() << "standard handles are set up by the runner";
    for (StdoutMode mode : {StdoutMode::Closed, StdoutMode::DevFull, StdoutMode::BrokenPipe}) {
        RunOptions o;
        o.out = mode;
        WriteFile(In(), "1 2 3 4x");
        EXPECT_EQ(Start(o).status, 106);
        EXPECT_EQ(ReadFile(Out()), "");
        EXPECT_EQ(ReadFile(In()), "1 2 3 4x");
        WriteFile(In(), "1 2 3 4");
        EXPECT_EQ(Start(o).status, 0);
        EXPECT_EQ(ReadFile(Out()), "2");
    }
}

// With descriptors 0 and 1 closed, the named files get those numbers; they
// must not be taken for standard handles, and no report bytes reach them.
TEST_F(Run, NamedFilesOnFreedStandardNumbers)
{
    if (ProgramIsWindows())
        GTEST_SKIP() << "standard handles are set up by the runner";
    RunOptions closed;
    closed.out = StdoutMode::Closed;
    closed.closeStdin = true;
    WriteFile(In(), "1 1 1 10");
    EXPECT_EQ(Start(closed).status, 0);
    EXPECT_EQ(ReadFile(Out()), "1");

    WriteFile(In(), "1 2 3 4x");
    EXPECT_EQ(Start(closed).status, 106);
    EXPECT_EQ(ReadFile(Out()), "");
    EXPECT_EQ(ReadFile(In()), "1 2 3 4x");

    std::filesystem::remove(In());
    EXPECT_EQ(Start(closed).status, 2);
}

// ---- Any bytes at all ----

// The digit the task asks for: the position of the first largest of the
// four products, each wrapping on overflow.
char ExpectedDigit(const int64_t v[4])
{
    auto wrap = [](uint64_t x) { return static_cast<int64_t>(x); };
    uint64_t a = static_cast<uint64_t>(v[0]), b = static_cast<uint64_t>(v[1]);
    uint64_t c = static_cast<uint64_t>(v[2]), d = static_cast<uint64_t>(v[3]);
    int64_t products[4] = {wrap((b + c - d) * a), wrap((a + d - b) * c), wrap((b + c - a) * d),
                           wrap((a + d - c) * b)};
    int best = 0;
    for (int i = 1; i < 4; i++)
        if (products[i] > products[best])
            best = i;
    return static_cast<char>('0' + best);
}

// Every input gives the digit its values call for and status 0, or, when a
// token is no integer in range, a report for 106 with an empty output (a
// plain restatement of the input rules says which, tests/support/readmodel.h);
// never a crash, a hang or anything else.
TEST_F(Run, ArbitraryBytesGiveAnAnswerOrAReport)
{
    std::mt19937 rng(20261222);
    const std::vector<std::string> pieces = {
        "0", "1", "-", "+", "$", "%", "&", "x", "0x", "F", "9223372036854775807", "9223372036854775808",
        " ", "\n", "\r\n", "\t", std::string(1, '\0'), "\x1A", "\xFF", "z", std::string(260, '7'), std::string(300, ' '),
    };
    for (int i = 0; i < 60; i++) {
        std::string input;
        int n = static_cast<int>(rng() % 12);
        for (int j = 0; j < n; j++)
            input += rng() % 4 == 0 ? std::string(1, static_cast<char>(rng() % 256)) : pieces[rng() % pieces.size()];
        WriteFile(In(), input);
        RunResult r = Start();
        ASSERT_TRUE(r.exited) << i;
        std::string out = ReadFile(Out());
        ReadOutcome want = ReadByTheRules(input);
        if (want.code == 0) {
            EXPECT_EQ(r.status, 0) << i;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(out, std::string(1, ExpectedDigit(want.values))) << i;
        } else {
            ExpectProgramReport(r, 106, "");
            EXPECT_EQ(out, "");
        }
    }
}

}  // namespace
