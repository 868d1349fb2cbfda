// A stripped program's debug file checked against its link: once for all
// the lines of a report, and again once the file has changed, even when its
// modification time was set back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "lineinfo/workcounts.h"
#include "runtime/lineinfounit.h"
#include "tests/lineinfounit/lookup.h"
#include "tests/support/bounded.h"
#include "tests/support/childcheck.h"
#include "tests/support/files.h"

namespace {

// The debug files checksummed so far, against those expected.
std::string Checksums(uint32_t expected)
{
    return "debug files checksummed: " + std::to_string(DebugFileChecksums()) + ", not " +
           std::to_string(expected);
}

// The debug file's checksum is computed once for the nine lines of a
// report; a debug file that changed since is checked again, and one that no
// longer matches the link is not used.
TEST(GetLineInfo, DebugFileIsVerifiedOncePerProcess)
{
    SplitCopy split;
    uint64_t start = 0, size = 0;
    MainProgram(start, size);
    CheckedRun r = RunCheckedInChild([&] {
        StartLineInfo(split.program.c_str());
        for (uint64_t i = 0; i < 9; i++)
            CHILD_CHECK(Named(start + 1 + i),
                        "line " + std::to_string(i + 1) + " of the report does not name main");
        CHILD_CHECK(DebugFileChecksums() == 1, "after nine lines: " + Checksums(1));
        // Written again with the same bytes: a new modification time.
        std::string bytes = ReadFile(split.debug);
        std::filesystem::remove(split.debug);
        WriteFile(split.debug, bytes);
        CHILD_CHECK(Named(start + 1), "the debug file written again does not name main");
        CHILD_CHECK(DebugFileChecksums() == 2, "after the file was written again: " + Checksums(2));
        bytes[bytes.size() / 2] ^= 1;
        std::filesystem::remove(split.debug);
        WriteFile(split.debug, bytes);
        CHILD_CHECK(!Named(start + 1), "the debug file that no longer matches the link names main");
        CHILD_CHECK(DebugFileChecksums() == 3, "after the file no longer matched: " + Checksums(3));
        _exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.failed;
}

// The source file named for an address, empty when none is.
std::string SourceOf(uint64_t address)
{
    BoundedString routine, source;
    int32_t line;
    GetLineInfo(reinterpret_cast<void*>(address), routine, source, line);
    return Str(source);
}

// A debug file rewritten in place between two lines of a report, its size
// kept and its modification time set back: its change time tells, so it is
// verified again, and what no longer matches the link lends nothing to the
// later lines (which would otherwise name a source the program was not
// built from).
TEST(GetLineInfo, DebugFileRewrittenWithItsTimeSetBackIsVerifiedAgain)
{
    SplitCopy split;
    uint64_t start = 0, size = 0;
    MainProgram(start, size);
    std::string bytes = ReadFile(split.debug);
    size_t at = bytes.find("main.cpp");
    ASSERT_NE(at, std::string::npos);
    CheckedRun r = RunCheckedInChild([&] {
        StartLineInfo(split.program.c_str());
        std::string named = SourceOf(start + 1);
        CHILD_CHECK(named.find("main.cpp") != std::string::npos,
                    "the first line names the source \"" + named + "\", not main.cpp");
        CHILD_CHECK(DebugFileChecksums() == 1, "after the first line: " + Checksums(1));
        struct stat before;
        int fd = open(split.debug.c_str(), O_WRONLY);
        CHILD_CHECK(fd >= 0, "the debug file does not open for writing");
        CHILD_CHECK(fstat(fd, &before) == 0, "the debug file opened for writing has no status");
        CHILD_CHECK(pwrite(fd, "mair", 4, static_cast<off_t>(at)) == 4, "the source's name is not rewritten");
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        CHILD_CHECK(futimens(fd, times) == 0, "the debug file's times are not set back");
        CHILD_CHECK(close(fd) == 0, "the rewritten debug file does not close");
        struct stat after;
        CHILD_CHECK(stat(split.debug.c_str(), &after) == 0, "the rewritten debug file has no status");
        CHILD_CHECK(after.st_ino == before.st_ino, "the debug file was not rewritten in place");
        CHILD_CHECK(after.st_size == before.st_size, "the rewritten debug file changed its size");
        CHILD_CHECK(after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                        after.st_mtim.tv_nsec == before.st_mtim.tv_nsec,
                    "the rewritten debug file's modification time was not set back");
        std::string later = SourceOf(start + 1);
        CHILD_CHECK(later.find("mair.cpp") == std::string::npos,
                    "the later line names the rewritten source \"" + later + "\"");
        CHILD_CHECK(DebugFileChecksums() == 2,
                    "after the rewritten file: " + Checksums(2) + " (not verified again)");
        _exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.failed;
}

}  // namespace
