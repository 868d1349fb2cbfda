// The built program run as a user runs it: in a fresh directory, with real
// files, checking "tovrax.out", the exit status and the report byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <sys/personality.h>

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

const SolveCase Solved[] = {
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
    // B read as a "0x" prefix from what A left in the token would fail.
    {"a lone 0 after a longer token whose second byte is x", "0x1 0 2 3", "1"},
    {"extremes wrap", "9223372036854775807 -9223372036854775808 1 -1", "0"},
};

TEST_F(Run, SolvesAndWritesOneDigit)
{
    for (const SolveCase& c : Solved) {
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

const FailCase Failed[] = {
    {"bad fourth token", "1 2 3 4x", "read D"},
    {"word first", "abc 1 2 3", "read A"},
    {"byte-order mark",
     "\xEF\xBB\xBF"
     "1 2 3 4",
     "read A"},
    {"decimal out of range", "9223372036854775808", "read A"},
    {"comma inside a token", "1,2 3 4 5", "read A"},
    {"prefix without digits", "1 2 0x", "read C"},
    {"second token too long", "1 " + std::string(256, '1'), "read B"},
};

TEST_F(Run, BadTokenLeavesAnEmptyOutput)
{
    for (const FailCase& c : Failed) {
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
    // The program's GNU build ID in lower-case hexadecimal, read from its note
    // (the descriptor follows the note's 16-byte header and name).
    std::string BuildIdHex(const std::string& program)
    {
        std::string note = dir.File("note");
        Shell(Objcopy() + "--dump-section .note.gnu.build-id=" + Q(note) + " " + Q(program) + " " +
              Q(dir.File("scratch")));
        std::string id, bytes = ReadFile(note);
        for (size_t i = 16; i < bytes.size(); i++) {
            id += "0123456789abcdef"[static_cast<uint8_t>(bytes[i]) >> 4];
            id += "0123456789abcdef"[static_cast<uint8_t>(bytes[i]) & 15];
        }
        return id;
    }
    // The program with its .debug_line replaced by what `edit` makes of it.
    void EditedLineTable(void (*edit)(std::string& section))
    {
        std::string section = dir.File("line");
        Shell(Objcopy() + "--dump-section .debug_line=" + Q(section) + " " + Q(ProgramPath()) + " " +
              Q(dir.File("scratch")));
        std::string bytes = ReadFile(section);
        edit(bytes);
        WriteFile(section, bytes);
        Shell(Objcopy() + "--update-section .debug_line=" + Q(section) + " " + Q(ProgramPath()) + " " +
              Q(copy));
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
    // The same two reports from a program whose line information is
    // absent or unusable but whose symbol table names the routines.
    void ExpectSymbolReports(unsigned timeout = 60)
    {
        RunOptions o;
        o.dir = work;
        o.program = copy;
        o.timeout = timeout;
        std::filesystem::remove(work + "/tovrax.in");
        ExpectSymbolReport(RunProgram(o), 2, copy);
        WriteFile(work + "/tovrax.in", "1 2 3 4x");
        ExpectSymbolReport(RunProgram(o), 106, copy);
        EXPECT_EQ(ReadFile(work + "/tovrax.out"), "");
    }
};

std::string SplitDir()
{
    return std::filesystem::path(ProgramPath()).parent_path().string() + "/split";
}

// Stripped of its debug sections, the program keeps its symbol table,
// which names the routines; stripped of all symbols, its lines are plain.
TEST_F(Copy, StrippedProgramNamesRoutinesFromItsSymbols)
{
    std::string strip = ProgramTool("strip") + " ";
    Shell(strip + "--strip-debug -o " + Q(copy) + " " + Q(ProgramPath()));
    ExpectSymbolReports();
    std::filesystem::remove(copy);
    Shell(strip + "--strip-all -o " + Q(copy) + " " + Q(ProgramPath()));
    std::filesystem::remove(work + "/tovrax.in");
    ExpectReports(false);
}

// The stripped program of the debug-link pair, with its debug file beside
// it, in a .debug folder there, damaged or missing: named lines only from a
// debug file that passes its check.
TEST_F(Copy, DebugLinkGivesNamedLinesOnlyFromAVerifiedFile)
{
    if (ProgramIsWindows())
        GTEST_SKIP() << "the debug-link pair is made for the Linux program";
    // Without a debug file that passes, the stripped program's own symbol
    // table names the routines.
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
        if (c.named)
            ExpectReports(true);
        else
            ExpectSymbolReports();
    }
}

// A FIFO at a debug file's place is passed over at once: its open does not
// wait for a writer, and only a regular file is used. A later place still
// serves. A run that hangs ends by the timeout and fails.
TEST_F(Copy, FifoAtADebugFilePlaceIsPassedOver)
{
    if (ProgramIsWindows())
        GTEST_SKIP() << "the debug-link pair is made for the Linux program";
    std::string id = BuildIdHex(ProgramPath());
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
        if (c.named)
            ExpectReports(true, false, 10);
        else
            ExpectSymbolReports(10);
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
    // A processor whose static PIE keeps its global symbols for the
    // relocations that name them (RISC-V) keeps the main program's name in
    // .dynsym, which then names the routines; elsewhere the lines are plain.
    bool dynamic_main = false;
    for (const Symbol& sym : ReadSymbols(ProgramTool("nm") + " -D", copy))
        dynamic_main = dynamic_main || (sym.name == "_ZN7program4mainEv" && sym.size > 0);
    if (dynamic_main)
        ExpectSymbolReports();
    else
        ExpectReports(false);
    std::string debug = bin + "/tovrax_pie.debug";
    Shell(Objcopy() + "--only-keep-debug " + Q(pie) + " " + Q(debug));
    Shell(Objcopy() + "--strip-all --add-gnu-debuglink=" + Q(debug) + " " + Q(pie) + " " + Q(copy));
    std::filesystem::remove(work + "/tovrax.in");
    ExpectReports(true);
}

// Half a line table: its one program runs past the section's end, so none
// can be read and the line information is unusable as a whole; the symbol
// table names the routines.
TEST_F(Copy, TruncatedLineTableGivesRoutinesFromTheSymbols)
{
    EditedLineTable([](std::string& s) { s.resize(s.size() / 2); });
    ExpectSymbolReports();
}

// A line table none of whose programs can be read is unusable as a whole:
// the symbol table names the routines.
TEST_F(Copy, GarbledLineTableGivesRoutinesFromTheSymbols)
{
    EditedLineTable([](std::string& s) {
        uint32_t x = 12345;
        for (char& c : s) {
            x = x * 1103515245 + 12345;
            c = static_cast<char>(x >> 24);
        }
    });
    ExpectSymbolReports();
}

// ---- Compressed debug sections ----

// A section of an ELF64 little-endian file, as its header gives it.
struct ElfSection {
    size_t header;  // where its section header lies
    uint64_t flags, offset, size;
};

uint64_t Field(const std::string& f, size_t at, size_t n)
{
    uint64_t v = 0;
    for (size_t i = n; i-- > 0;)
        v = v << 8 | static_cast<uint8_t>(at + i < f.size() ? f[at + i] : 0);
    return v;
}

void SetField(std::string& f, size_t at, size_t n, uint64_t v)
{
    for (size_t i = 0; i < n; i++, v >>= 8)
        f[at + i] = static_cast<char>(v);
}

bool FindElfSection(const std::string& f, const std::string& name, ElfSection& s)
{
    uint64_t shoff = Field(f, 0x28, 8), entsize = Field(f, 0x3A, 2), count = Field(f, 0x3C, 2);
    uint64_t names = Field(f, shoff + Field(f, 0x3E, 2) * entsize + 24, 8);
    for (uint64_t i = 1; i < count; i++) {
        size_t h = static_cast<size_t>(shoff + i * entsize);
        if (f.compare(names + Field(f, h, 4), name.size() + 1, name.c_str(), name.size() + 1) == 0) {
            s = ElfSection{h, Field(f, h + 8, 8), Field(f, h + 24, 8), Field(f, h + 32, 8)};
            return true;
        }
    }
    return false;
}

constexpr uint64_t SectionCompressed = 0x800;

// Where the line information lies, and how objcopy compressed it.
enum class Holder { Program, BuildId, DebugLink };

struct PackCase {
    const char* name;
    const char* option;  // after --compress-debug-sections
    Holder holder;
};

// Each placement with each kind of compression, zstd's apart: it reads
// through the zstd decoder.
const PackCase ZlibPacked[] = {
    {"the program's own, objcopy's default", "", Holder::Program},
    {"the program's own, zlib", "=zlib", Holder::Program},
    {"the program's own, zlib-gnu", "=zlib-gnu", Holder::Program},
    {"by build ID, zlib", "=zlib", Holder::BuildId},
    {"by build ID, zlib-gnu", "=zlib-gnu", Holder::BuildId},
    {"by debug link, zlib", "=zlib", Holder::DebugLink},
    {"by debug link, zlib-gnu", "=zlib-gnu", Holder::DebugLink},
};
const PackCase ZstdPacked[] = {
    {"the program's own, zstd", "=zstd", Holder::Program},
    {"by build ID, zstd", "=zstd", Holder::BuildId},
    {"by debug link, zstd", "=zstd", Holder::DebugLink},
};

struct Packed : Copy {
    // The file that holds the line information, compressed as the case
    // says, and the program that finds it, in a folder of the case's own.
    std::string MakePair(const PackCase& c, int index)
    {
        std::string top = dir.File("case" + std::to_string(index));
        bin = top + "/bin";
        work = top + "/work";
        copy = bin + "/" + std::filesystem::path(ProgramPath()).filename().string();
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(work);
        std::string pack = " --compress-debug-sections" + std::string(c.option) + " ";
        std::string program = ProgramPath();
        if (c.holder == Holder::Program) {
            Shell(Objcopy() + pack + Q(program) + " " + Q(copy));
            return copy;
        }
        if (c.holder == Holder::DebugLink) {
            std::string debug = bin + "/tovrax.debug";
            Shell(Objcopy() + "--only-keep-debug" + pack + Q(program) + " " + Q(debug));
            Shell("cd " + Q(bin) + " && " + Objcopy() + "--strip-debug --add-gnu-debuglink=tovrax.debug " +
                  Q(program) + " " + Q(copy));
            return debug;
        }
        // By build ID, under lib/debug/.build-id beside bin/; the stripped
        // program has no debug link.
        std::string id = BuildIdHex(program);
        EXPECT_GE(id.size(), 4u);
        std::string folder = top + "/lib/debug/.build-id/" + id.substr(0, 2);
        std::filesystem::create_directories(folder);
        std::string debug = folder + "/" + id.substr(2) + ".debug";
        Shell(Objcopy() + "--only-keep-debug" + pack + Q(program) + " " + Q(debug));
        Shell(Objcopy() + "--strip-debug " + Q(program) + " " + Q(copy));
        return debug;
    }

    // The report through compressed sections is the report through plain
    // ones, byte for byte.
    void ExpectPlainReport(const PackCase& c, int index)
    {
        SCOPED_TRACE(c.name);
        std::string holder = MakePair(c, index);
        std::string bytes = ReadFile(holder);
        ElfSection info{};
        bool compressed =
            ProgramIsWindows() || std::string(c.option) == "=zlib-gnu"
                ? bytes.find(".zdebug_info") != std::string::npos
                : FindElfSection(bytes, ".debug_info", info) && (info.flags & SectionCompressed) != 0;
        ASSERT_TRUE(compressed) << holder << " holds no compressed .debug_info";
        ExpectReports(true);
        // Both loaded at the same place, should the program be
        // position-independent.
        RunOptions o;
        o.dir = work;
        o.childSetup = [] { return personality(ADDR_NO_RANDOMIZE) != -1; };
        o.program = copy;
        std::string packed = RunProgram(o).out;
        o.program = ProgramPath();
        EXPECT_EQ(packed, RunProgram(o).out);
    }
};

TEST_F(Packed, ZlibCompressedSectionsGiveThePlainReport)
{
    int index = 0;
    for (const PackCase& c : ZlibPacked) {
        // mingw's objcopy compresses a program's own sections one way alone.
        if (!ProgramIsWindows() || (c.holder == Holder::Program && c.option[0] == 0))
            ExpectPlainReport(c, index);
        index++;
    }
}

TEST_F(Packed, ZstdCompressedSectionsGiveThePlainReport)
{
    if (ProgramIsWindows())
        GTEST_SKIP() << "mingw's objcopy compresses with zlib alone";
    int index = 0;
    for (const PackCase& c : ZstdPacked)
        ExpectPlainReport(c, index++);
}

// A compressed section that does not decode to the size its header states,
// or states more than the reader accepts: plain lines, the same status.
struct PackDamage {
    const char* name;
    const char* option;
    void (*apply)(std::string& file);
};

// The compression header and stream of the section called name.
ElfSection Compressed(const std::string& f, const char* name)
{
    ElfSection s{};
    EXPECT_TRUE(FindElfSection(f, name, s)) << name;
    return s;
}

// Where the compressed sections' "ZLIB" headers lie: ELF .zdebug_*
// sections, or PE ones, whose long names are in the COFF string table.
std::vector<size_t> GnuHeaders(const std::string& f)
{
    std::vector<size_t> at;
    const char* const names[] = {".zdebug_info", ".zdebug_abbrev", ".zdebug_line", ".zdebug_str"};
    if (f.compare(0, 2, "MZ") != 0) {
        for (const char* name : names) {
            ElfSection s{};
            if (FindElfSection(f, name, s))
                at.push_back(s.offset);
        }
        return at;
    }
    size_t pe = Field(f, 0x3C, 4), table = pe + 24 + Field(f, pe + 20, 2);
    size_t strings = Field(f, pe + 12, 4) + Field(f, pe + 16, 4) * 18;
    for (size_t i = 0; i < Field(f, pe + 6, 2); i++) {
        size_t h = table + i * 40;
        std::string name = f.substr(h, 8).c_str();
        if (name[0] == '/')
            name = f.c_str() + strings + std::stoul(name.substr(1));
        for (const char* want : names)
            if (name == want)
                at.push_back(Field(f, h + 20, 4));
    }
    return at;
}

// Each "ZLIB" header's size field, big-endian after the magic.
void EachGnuSize(std::string& f, uint64_t (*change)(uint64_t))
{
    std::vector<size_t> headers = GnuHeaders(f);
    EXPECT_GE(headers.size(), 3u) << "info, abbrev and line; a short .debug_str may stay plain";
    for (size_t at : headers) {
        EXPECT_EQ(f.compare(at, 4, "ZLIB"), 0) << at;
        uint64_t size = 0;
        for (int i = 0; i < 8; i++)
            size = size << 8 | static_cast<uint8_t>(f[at + 4 + i]);
        size = change(size);
        for (int i = 7; i >= 0; i--, size >>= 8)
            f[at + 4 + i] = static_cast<char>(size);
    }
}

const PackDamage PackDamageCases[] = {
    {"size one more: the stream ends early", "=zlib",
     [](std::string& f) {
         ElfSection s = Compressed(f, ".debug_info");
         SetField(f, s.offset + 8, 8, Field(f, s.offset + 8, 8) + 1);
     }},
    {"size one less: the stream runs long", "=zlib",
     [](std::string& f) {
         ElfSection s = Compressed(f, ".debug_line");
         SetField(f, s.offset + 8, 8, Field(f, s.offset + 8, 8) - 1);
     }},
    {"size above the bound", "=zlib",
     [](std::string& f) { SetField(f, Compressed(f, ".debug_abbrev").offset + 8, 8, uint64_t{1} << 40); }},
    {"wrong checksum", "=zlib",
     [](std::string& f) {
         ElfSection s = Compressed(f, ".debug_line");
         f[s.offset + s.size - 1] ^= 1;
     }},
    {"stream cut to half", "=zlib",
     [](std::string& f) {
         ElfSection s = Compressed(f, ".debug_info");
         SetField(f, s.header + 32, 8, s.size / 2);
     }},
    {"GNU sizes one more", "=zlib-gnu",
     [](std::string& f) { EachGnuSize(f, [](uint64_t n) { return n + 1; }); }},
    {"GNU sizes of 2^64 - 1", "=zlib-gnu",
     [](std::string& f) { EachGnuSize(f, [](uint64_t) { return ~uint64_t{0}; }); }},
};

// Sections that do not decode leave the line information unusable: the
// symbol table names the routines.
TEST_F(Copy, DamagedCompressedSectionsGiveRoutinesFromTheSymbols)
{
    for (const PackDamage& c : PackDamageCases) {
        SCOPED_TRACE(c.name);
        if (ProgramIsWindows() && std::string(c.option) != "=zlib-gnu")
            continue;
        std::string option = ProgramIsWindows() ? "" : c.option;
        Shell(Objcopy() + "--compress-debug-sections" + option + " " + Q(ProgramPath()) + " " + Q(copy));
        std::string bytes = ReadFile(copy);
        c.apply(bytes);
        std::filesystem::remove(copy);
        WriteFile(copy, bytes);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
        ExpectSymbolReports();
    }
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
        "0",
        "1",
        "-",
        "+",
        "$",
        "%",
        "&",
        "x",
        "0x",
        "F",
        "9223372036854775807",
        "9223372036854775808",
        " ",
        "\n",
        "\r\n",
        "\t",
        std::string(1, '\0'),
        "\x1A",
        "\xFF",
        "z",
        std::string(260, '7'),
        std::string(300, ' '),
    };
    for (int i = 0; i < 60; i++) {
        std::string input;
        int n = static_cast<int>(rng() % 12);
        for (int j = 0; j < n; j++)
            input +=
                rng() % 4 == 0 ? std::string(1, static_cast<char>(rng() % 256)) : pieces[rng() % pieces.size()];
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
