// A stripped program whose routines are named by the symbol table it embeds
// in .gnu_debugdata: the tables asked in their order, the embedded one
// decoded once while the program's file is the same, and its refusal kept
// for the tests while the lookup goes on to .dynsym.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "lineinfo/workcounts.h"
#include "runtime/lineinfounit.h"
#include "runtime/symbolsources.h"
#include "tests/lineinfo/elfwriter.h"
#include "tests/lineinfounit/lookup.h"
#include "tests/support/bounded.h"
#include "tests/support/childcheck.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "textio/os.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitized = true;
#else
constexpr bool AddressSanitized = false;
#endif
#else
constexpr bool AddressSanitized = false;
#endif

// A program of no line information with the tables asked; an empty list
// leaves its table out, and a stream is its .gnu_debugdata as it is.
Bytes Program(const std::vector<ElfFunction>& symtab, const Bytes& debugdata,
              const std::vector<ElfFunction>& dynsym)
{
    std::vector<ElfPart> parts{ElfPart{".text", 1, Bytes(16, 0x90)}};
    if (!symtab.empty())
        AddFunctions(parts, 2, ".symtab", ".strtab", symtab);
    if (!debugdata.empty())
        parts.push_back(ElfPart{".gnu_debugdata", 1, debugdata});
    if (!dynsym.empty())
        AddFunctions(parts, 11, ".dynsym", ".dynstr", dynsym);
    return ElfFile(parts);
}

// The embedded file holding a .symtab of functions.
Bytes Embedded(const std::vector<ElfFunction>& functions)
{
    std::vector<ElfPart> parts;
    AddFunctions(parts, 2, ".symtab", ".strtab", functions);
    return XzOfPlain(ElfFile(parts));
}

void Write(const std::string& path, const Bytes& b)
{
    WriteFile(path, std::string(b.begin(), b.end()));
}

// Each table holds a routine the one before it lacks, and one that the one
// before it names otherwise.
const std::vector<ElfFunction> OwnTable = {{"own", 0x1000, 0x10}};
const std::vector<ElfFunction> EmbeddedTable = {{"shadowed", 0x1000, 0x10}, {"embedded", 0x2000, 0x10}};
const std::vector<ElfFunction> DynamicTable = {{"shadowed", 0x2000, 0x10}, {"dynamic", 0x3000, 0x10}};

// The program's .symtab first, then the embedded table, then .dynsym; an
// address none holds is a lookup that found nothing. The embedded table is
// decoded at the first lookup that needs it and not again while the file is
// the same; a file changed in place is decoded anew.
TEST(EmbeddedSymbols, TablesAreAskedInTurnAndTheEmbeddedOneDecodedOnce)
{
    TempDir dir;
    std::string file = dir.File("program");
    Write(file, Program(OwnTable, Embedded(EmbeddedTable), DynamicTable));
    CheckedRun r = RunCheckedInChild([&] {
        StartLineInfo(file.c_str());
        uint32_t before = EmbeddedDecodings();
        // Return addresses: the call before each names the routine.
        CHILD_CHECK(RoutineAlone(0x1001) == "own", "the program's table: " + RoutineAlone(0x1001));
        CHILD_CHECK(EmbeddedDecodings() == before, "decoded though the program's table named the routine");
        CHILD_CHECK(RoutineAlone(0x2001) == "embedded", "the embedded table: " + RoutineAlone(0x2001));
        CHILD_CHECK(RoutineAlone(0x3001) == "dynamic", "the dynamic table: " + RoutineAlone(0x3001));
        CHILD_CHECK(RoutineAlone(0x4001).empty(), "no routine holds it: " + RoutineAlone(0x4001));
        CHILD_CHECK(RoutineAlone(0x2005) == "embedded", "again: " + RoutineAlone(0x2005));
        CHILD_CHECK(EmbeddedDecodings() == before + 1,
                    "decodings: " + std::to_string(EmbeddedDecodings() - before) + ", not 1");
        CHILD_CHECK(EmbeddedTableReason().why == EmbeddedRefusal::None, "the embedded table refused");
        Write(file, Program(OwnTable, Embedded({{"renamed", 0x2000, 0x10}, {"longer", 0x2400, 0x10}}), {}));
        CHILD_CHECK(RoutineAlone(0x2001) == "renamed", "the changed file: " + RoutineAlone(0x2001));
        CHILD_CHECK(EmbeddedDecodings() == before + 2, "the changed file was not decoded anew");
        LineInfoFinal();
        _exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.failed;
}

Bytes Broken(Bytes stream)
{
    stream[stream.size() / 2] ^= 1;
    return stream;
}

// An embedded table that cannot be used is tried once: why is kept for the
// tests, and .dynsym names the routines; without any other table the
// program holds none.
TEST(EmbeddedSymbols, RefusedTableIsTriedOnceAndItsReasonKept)
{
    TempDir dir;
    std::string withDynamic = dir.File("dynamic"), alone = dir.File("alone");
    Write(withDynamic, Program({}, Broken(Embedded(EmbeddedTable)), DynamicTable));
    Write(alone, Program({}, Bytes(40, 'x'), {}));
    CheckedRun r = RunCheckedInChild([&] {
        StartLineInfo(withDynamic.c_str());
        uint32_t before = EmbeddedDecodings();
        CHILD_CHECK(RoutineAlone(0x2001) == "shadowed", "the dynamic table: " + RoutineAlone(0x2001));
        CHILD_CHECK(RoutineAlone(0x3001) == "dynamic", "the dynamic table: " + RoutineAlone(0x3001));
        EmbeddedReason why = EmbeddedTableReason();
        CHILD_CHECK(why.why == EmbeddedRefusal::Undecodable && why.xz == XzResult::Check,
                    "why: " + std::to_string(int(why.why)) + ", xz " + std::to_string(int(why.xz)));
        CHILD_CHECK(EmbeddedDecodings() == before + 1, "the refused table was decoded again");
        LineInfoFinal();
        _exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.failed;
    r = RunCheckedInChild([&] {
        StartLineInfo(alone.c_str());
        BoundedString routine, source;
        int32_t line;
        CHILD_CHECK(!GetLineInfo(reinterpret_cast<void*>(0x2001), routine, source, line),
                    "a program of no usable table named: " + Str(routine));
        EmbeddedReason why = EmbeddedTableReason();
        CHILD_CHECK(why.why == EmbeddedRefusal::SizeUnread && why.xz == XzResult::FooterMagic,
                    "why: " + std::to_string(int(why.why)) + ", xz " + std::to_string(int(why.xz)));
        _exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.failed;
}

// Memory the OS refuses for the embedded table names nothing now and is
// asked for again at a later lookup, which then decodes the stream. The
// child's address space is bounded below the table's size to make the OS
// refuse it.
constexpr int NotBounded = 77;  // the child's status where the bound does not hold

TEST(EmbeddedSymbols, MemoryRefusedIsAskedForAgain)
{
    if (AddressSanitized)
        GTEST_SKIP() << "the address sanitizer's shadow memory does not fit a bounded address space";
    TempDir dir;
    std::string file = dir.File("program");
    Write(file, Program({}, XzClaiming(48u << 20), {}));
    CheckedRun r = RunCheckedInChild([&] {
        StartLineInfo(file.c_str());
        uint64_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        rlimit bounded = limit;
        bounded.rlim_cur = pages * uint64_t(sysconf(_SC_PAGESIZE)) + (16u << 20);
        CHILD_CHECK(setrlimit(RLIMIT_AS, &bounded) == 0, "the address space cannot be bounded");
        MappedMemory probe{};
        if (do_mapmemory(48u << 20, probe))
            _exit(NotBounded);
        RoutineAlone(0x2001);
        EmbeddedReason why = EmbeddedTableReason();
        setrlimit(RLIMIT_AS, &limit);
        CHILD_CHECK(why.why == EmbeddedRefusal::NoMemory, "why: " + std::to_string(int(why.why)));
        RoutineAlone(0x2001);
        why = EmbeddedTableReason();
        CHILD_CHECK(why.why == EmbeddedRefusal::Undecodable, "again, why: " + std::to_string(int(why.why)));
        _exit(0);
    });
    if (r.status == NotBounded)
        GTEST_SKIP() << "the OS grants memory past the bounded address space (an emulator's own mappings)";
    EXPECT_EQ(r.status, 0) << r.failed;
}

}  // namespace
