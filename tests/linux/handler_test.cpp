// The fault handler: its own stack, with an inaccessible page below it so a
// report that overflows it ends the process instead of writing over the
// run-time's data; and a report in the handler whose frame walk faults.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/auxv.h>

#include "runtime/runerror.h"
#include "tests/support/process.h"
#include "tests/support/runtime.h"
#include "textio/linux/faults.h"

namespace {

// The permissions of the mapping holding address, "" when nothing is mapped there.
std::string MappingAt(uintptr_t address)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream words(line);
        std::string range, perms;
        words >> range >> perms;
        size_t dash = range.find('-');
        uintptr_t from = std::stoull(range.substr(0, dash), nullptr, 16);
        uintptr_t to = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (address >= from && address < to)
            return perms;
    }
    return "";
}

// The guard is one page of the kernel's own size, on its boundary (mprotect
// refuses any other), whatever size the kernel has: under qemu-user that is
// the size it is given with -p.
TEST(AltStack, HasAnInaccessiblePageBelowIt)
{
    RunResult r = RunInChild([] {
        StartRunTime();
        stack_t ss{};
        sigaltstack(nullptr, &ss);
        uintptr_t base = reinterpret_cast<uintptr_t>(ss.ss_sp);
        uintptr_t guard = AltStackGuardPage();
        uintptr_t page = getauxval(AT_PAGESZ);
        std::printf("page %lu, guard %#lx, stack %#lx\n", static_cast<unsigned long>(page),
                    static_cast<unsigned long>(guard), static_cast<unsigned long>(base));
        std::fflush(stdout);
        // Between the guard page and the stack: a writable slack, smaller than the stack.
        bool ok = guard != 0 && guard % page == 0 && guard + page <= base && base - guard - page < ss.ss_size &&
                  ss.ss_size >= 64 * 1024 && MappingAt(base).substr(0, 2) == "rw" &&
                  MappingAt(guard + page).substr(0, 2) == "rw" &&
                  (MappingAt(guard).empty() || MappingAt(guard).substr(0, 3) == "---");
        _exit(ok ? 0 : 1);
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.out;
}

volatile int* volatile NullPointer = nullptr;

volatile uint64_t Depth = 0;

[[gnu::noinline]] BoundedString Unbounded(void* address)
{
    volatile char pad[256];
    pad[0] = 1;
    Depth = Depth + 1;
    BoundedString s = Depth < (uint64_t{1} << 40) ? Unbounded(address) : BoundedString{};
    s.len = static_cast<uint8_t>(s.len + pad[0]);
    return s;
}

// A fault whose report recurses without end on the handler's stack: the
// guard page stops it, and the process ends as after a stack overflow.
TEST(AltStack, OverflowInTheReportEndsAsAStackOverflow)
{
    RunResult r = RunInChild([] {
        StartRunTime();
        BackTraceStrFunc = Unbounded;
        *NullPointer = 1;
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 202) << r.out;
    EXPECT_EQ(r.out.rfind("Runtime error 216 at $", 0), 0u) << r.out;
}

// Faults by a store to address 0 with the frame pointer at frame, where the
// handler's report starts its walk: each processor's teststubs.cpp.
extern "C" [[noreturn]] void FaultWithFramePointer(Frame* frame);

// The walk of a fault's report runs in the fault handler; when it reaches
// an unreadable frame the second fault unwinds the guard from inside the
// handler, and the report ends as usual.
TEST(FaultHandler, WalkThatFaultsInsideTheHandlerEndsQuietly)
{
    ForgedStack s;
    Frame* a = ChainIntoUnmapped(s);
    RunResult r = RunInChild([&] {
        StartRunTime();
        FaultWithFramePointer(a);
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 216);
    // The walk took the forged chain: both of its frames, then the end.
    EXPECT_NE(r.out.find(Plain(0xA1) + "\r\n" + Plain(0xB2) + "\r\n\r\n"), std::string::npos) << r.out;
    std::vector<std::string> lines = Lines(r);
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_EQ(lines[0].rfind("Runtime error 216 at $", 0), 0u);
    EXPECT_EQ(lines[2], Plain(0xA1));
    EXPECT_EQ(lines[3], Plain(0xB2));
    EXPECT_EQ(lines[4], "");
}

}  // namespace
