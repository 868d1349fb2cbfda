// A program whose debug sections are compressed: the decoded sections kept
// while the file is the same, and a decoding that fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "lineinfo/image/image.h"
#include "lineinfo/workcounts.h"
#include "runtime/lineinfounit.h"
#include "runtime/linesources.h"
#include "tests/lineinfounit/lookup.h"
#include "tests/support/childcheck.h"
#include "tests/support/files.h"
#include "tests/support/tools.h"

namespace {

// Whether the page holding p is mapped in the process.
bool Mapped(const void* p)
{
    uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return msync(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & ~(page - 1)), page, MS_ASYNC) == 0;
}

// The passes that decoded the sections so far, against those expected.
std::string Decodings(uint32_t expected)
{
    return "passes that decoded the sections: " + std::to_string(SectionDecodings()) + ", not " +
           std::to_string(expected);
}

// Compressed sections are decoded once, into memory of their own kept for
// the later lookups while the file is the same: decoded again when it has
// changed, with the old memory released, and released at finalization.
TEST(GetLineInfo, DecodedSectionsAreKeptWhileTheFileIsTheSame)
{
    TempDir dir;
    std::string packed = dir.File("tovrax");
    std::string pack = ProgramTool("objcopy") + " --compress-debug-sections=zlib " + ShellQuote(ProgramFile) +
                       " " + ShellQuote(packed);
    ASSERT_EQ(std::system(pack.c_str()), 0);
    uint64_t start = 0, size = 0;
    MainProgram(start, size);
    CheckedRun r = RunCheckedInChild([&] {
        StartLineInfo(packed.c_str());
        CHILD_CHECK(Named(start + 1), "the first lookup does not name main");
        CHILD_CHECK(SectionDecodings() == 1, "after the first lookup: " + Decodings(1));
        const void* kept = DecodedSectionsAt();
        CHILD_CHECK(kept != nullptr, "the first lookup keeps no decoded sections");
        CHILD_CHECK(Mapped(kept), "the decoded sections kept are not mapped");
        for (uint64_t i = 0; i < 8; i++) {
            std::string lookup = "later lookup " + std::to_string(i + 1);
            CHILD_CHECK(Named(start + 2 + i), lookup + " does not name main");
            CHILD_CHECK(SectionDecodings() == 1, lookup + ": " + Decodings(1));
            CHILD_CHECK(DecodedSectionsAt() == kept, lookup + " does not use the decoded sections kept");
        }
        // Written again with the same bytes: a new modification time.
        std::string bytes = ReadFile(packed);
        std::filesystem::remove(packed);
        WriteFile(packed, bytes);
        CHILD_CHECK(Named(start + 1), "the lookup in the file written again does not name main");
        CHILD_CHECK(SectionDecodings() == 2, "after the file was written again: " + Decodings(2));
        const void* again = DecodedSectionsAt();
        CHILD_CHECK(again != nullptr, "the file written again keeps no decoded sections");
        CHILD_CHECK(again == kept || !Mapped(kept),
                    "the first decoded sections stay mapped beside the new ones");
        LineInfoFinal();
        CHILD_CHECK(DecodedSectionsAt() == nullptr, "finalization keeps the decoded sections");
        CHILD_CHECK(!Mapped(again), "the decoded sections stay mapped after finalization");
        _exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.failed;
}

// Compressed sections that do not decode make the line information
// unusable for the rest of the run: no later lookup names a line or decodes
// again, not even once a good file has taken the damaged one's place. The
// damage is to the last byte of the .debug_line stream, its checksum.
TEST(GetLineInfo, FailedDecodingLeavesTheInformationUnusableForGood)
{
    TempDir dir;
    std::string packed = dir.File("tovrax"), good = dir.File("good");
    std::string pack = ProgramTool("objcopy") + " --compress-debug-sections=zlib " + ShellQuote(ProgramFile) +
                       " " + ShellQuote(good);
    ASSERT_EQ(std::system(pack.c_str()), 0);
    std::string bytes = ReadFile(good);
    const uint8_t* file = reinterpret_cast<const uint8_t*>(bytes.data());
    DebugImage image{};
    ASSERT_EQ(ElfDebugImage(file, bytes.size(), image), ElfRefusal::None);
    const PackedSpan& line = image.packed[LineSlot];
    ASSERT_EQ(line.packing, Packing::Zlib) << "no compressed .debug_line";
    bytes[static_cast<size_t>(line.stream.data - file) + line.stream.size - 1] ^= 1;
    WriteFile(packed, bytes);
    uint64_t start = 0, size = 0;
    MainProgram(start, size);
    CheckedRun r = RunCheckedInChild([&] {
        StartLineInfo(packed.c_str());
        CHILD_CHECK(!Named(start + 1), "the damaged file names a line");
        CHILD_CHECK(SectionDecodings() == 1, "after the damaged file: " + Decodings(1));
        std::filesystem::remove(packed);
        std::filesystem::copy_file(good, packed);
        CHILD_CHECK(!Named(start + 1), "the good file in the damaged one's place names a line");
        CHILD_CHECK(SectionDecodings() == 1, "after the good file: " + Decodings(1));
        _exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.failed;
}

}  // namespace
