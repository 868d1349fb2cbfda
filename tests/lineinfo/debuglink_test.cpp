/*
 * Tests the debug link section and its CRC-32. The checksum is first pinned to known values, then
 * compared with a slow bitwise version over varied lengths and start alignments. A real stripped
 * program and its debug file then go through the whole path: ELF parsing, link extraction,
 * checksum comparison and line lookup. Hand-made sections finally show which layouts the link
 * parser accepts and what it extracts.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "lineinfo/debugfile/debuglink.h"
#include "testsupport.h"

namespace {

TEST(DebugLink, CrcKnownAnswers)
{
    const char* s = "123456789";
    EXPECT_EQ(DebugLinkCrc(reinterpret_cast<const uint8_t*>(s), 9), 0xCBF43926u);
    EXPECT_EQ(DebugLinkCrc(nullptr, 0), 0u);
    // Splitting the input into 4 and 5 bytes must give the same value, so a finished checksum can
    // be passed back in as it is, without the caller undoing the final inversion.
    uint32_t part = DebugLinkCrc(reinterpret_cast<const uint8_t*>(s), 4);
    EXPECT_EQ(DebugLinkCrcUpdate(part, reinterpret_cast<const uint8_t*>(s) + 4, 5), 0xCBF43926u);
}

// The CRC bit by bit, as its definition states it.
uint32_t CrcBitwise(const uint8_t* data, size_t size)
{
    // The register starts as all ones and is inverted on return, so empty input gives 0.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        c ^= data[i];
        // Bits leave at the low end, so the polynomial is in its reflected form and is folded in
        // when the bit shifted out is 1.
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

// Eight bytes a step, then the tail byte by byte: every length and start
// alignment around the step gives the definition's answer.
TEST(DebugLink, CrcAgreesWithTheDefinitionAtEveryLengthAndAlignment)
{
    std::vector<uint8_t> bytes(96);
    uint32_t x = 0x2545F491u;
    for (uint8_t& b : bytes) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        b = static_cast<uint8_t>(x >> 24);
    }
    for (size_t start = 0; start < 8; ++start)
        for (size_t n = 0; start + n <= bytes.size(); ++n)
            ASSERT_EQ(DebugLinkCrc(bytes.data() + start, n), CrcBitwise(bytes.data() + start, n))
                << "start " << start << ", length " << n;
}

TEST(DebugLink, StrippedProgramNamesItsDebugFile)
{
    const std::string base = std::string(LINEINFO_FIXTURE_DIR) + "/g++_dwarf5_O0_pie";
    std::vector<uint8_t> stripped = ReadWholeFile(base + ".stripped");
    std::vector<uint8_t> debug = ReadWholeFile(base + ".debug");
    ASSERT_FALSE(stripped.empty());
    ASSERT_FALSE(debug.empty());
    DebugImage d{};
    ASSERT_EQ(ElfDebugImage(stripped.data(), stripped.size(), d), ElfRefusal::None);
    EXPECT_FALSE(HasLineInfo(d));
    const char* name = nullptr;
    size_t len = 0;
    uint32_t crc = 0;
    ASSERT_TRUE(DebugLinkTarget(d, name, len, crc));
    EXPECT_EQ(std::string(name, len), "g++_dwarf5_O0_pie.debug");
    EXPECT_EQ(crc, DebugLinkCrc(debug.data(), debug.size()));

    // The debug file resolves the stripped program's addresses.
    DebugImage full{};
    ASSERT_EQ(ElfDebugImage(debug.data(), debug.size(), full), ElfRefusal::None);
    EXPECT_EQ(full.anchor, d.anchor);
    for (const FunctionSymbol& f : FixtureFunctions(base, "fx_")) {
        if (f.name != "main")
            continue;
        // One byte past the entry is still inside main, so this looks up an address within the
        // routine and not its exact start.
        LineAnswer a{};
        ASSERT_TRUE(LookupLine(full, f.address + 1, a));
        EXPECT_EQ(Text(a.routine), "main");
        EXPECT_EQ(Text(a.source), "solver/main.cpp");
    }
}

struct LinkCase {
    std::vector<uint8_t> bytes;
    bool ok;
};

TEST(DebugLink, MalformedSections)
{
    // A section is the name, its zero, padding to a multiple of four, then four CRC bytes. "ab"
    // and its zero take 3 bytes, so one pad byte puts the CRC at offset 4.
    const std::vector<LinkCase> cases = {
        {{}, false},
        {{'a', 'b', 0, 0, 1, 2, 3, 4}, true},
        {{'a', 'b', 0, 0, 1, 2, 3}, false},      // CRC cut short
        {{'a', 'b', 'c', 'd'}, false},           // no zero
        {{0, 0, 0, 0, 1, 2, 3, 4}, false},       // empty name
        {{'a', 'b', 'c', 0, 9, 9, 9, 9}, true},  // no padding needed
    };
    for (const LinkCase& c : cases) {
        DebugImage d{};
        d.debuglink = ByteSpan{c.bytes.data(), c.bytes.size()};
        const char* name = nullptr;
        size_t len = 0;
        uint32_t crc = 0;
        EXPECT_EQ(DebugLinkTarget(d, name, len, crc), c.ok);
    }
    // Extracted values are checked here: the length leaves out the zero and the padding, and bytes
    // 1, 2, 3, 4 read little-endian as 0x04030201.
    DebugImage d{};
    std::vector<uint8_t> b = {'a', 'b', 0, 0, 1, 2, 3, 4};
    d.debuglink = ByteSpan{b.data(), b.size()};
    const char* name = nullptr;
    size_t len = 0;
    uint32_t crc = 0;
    ASSERT_TRUE(DebugLinkTarget(d, name, len, crc));
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(crc, 0x04030201u);
}

}  // namespace
