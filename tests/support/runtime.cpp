/*
 * Puts the run-time into its started state for a test, builds forged frame chains that end at an
 * unreadable page, and formats or splits the lines of a report.
 */
#include "tests/support/runtime.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include "runtime/inoutres.h"
#include "runtime/runerror.h"
#include "textio/os.h"

static void OnFault(uint16_t code, void* address, void* frame)
{
    HandleErrorAddrFrame(code, address, frame);
}

void StartRunTime()
{
    do_installfaulthandler(OnFault);
    SysInitStdIO();
    InOutRes = 0;
}

ForgedStack::ForgedStack()
{
    base =
        static_cast<uint8_t*>(mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    // Without access rights, a walk that follows a frame into this page faults instead of reading
    // zeros.
    mprotect(base + 4096, 4096, PROT_NONE);
}

ForgedStack::~ForgedStack()
{
    munmap(base, 8192);
}

Frame* ChainIntoUnmapped(ForgedStack& s)
{
    Frame* a = s.At(0);
    Frame* b = s.At(64);
    SetFrame(a, b, 0xA1);
    SetFrame(b, s.Unmapped(), 0xB2);
    return a;
}

std::string Plain(uintptr_t address)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "  $%016llX", static_cast<unsigned long long>(address));
    return buf;
}

std::string Header(int code, uintptr_t address)
{
    char buf[64];
    // At most 46 characters, even for the longest negative code, so buf also has room for the
    // terminator.
    std::snprintf(buf, sizeof buf, "Runtime error %d at $%016llX", code,
                  static_cast<unsigned long long>(address));
    return buf;
}

std::vector<std::string> Lines(const RunResult& r)
{
    std::vector<std::string> lines;
    EXPECT_TRUE(SplitCrLf(r.out, lines)) << "every line ends with CR LF: " << r.out;
    return lines;
}
