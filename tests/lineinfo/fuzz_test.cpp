// Damaged debug sections: deterministic mutations of real fixtures' sections
// must never crash the reader, read out of bounds or loop for ever. Each
// section lives in its own exact-size buffer so an address sanitizer build
// catches any read past its end.
#include <gtest/gtest.h>

#include <cstdlib>

#include "lineinfo/debugfile/debuglink.h"
#include "testsupport.h"

namespace {

using Span = ByteSpan DebugImage::*;
const Span SectionList[] = {&DebugImage::line, &DebugImage::info,       &DebugImage::abbrev,
                            &DebugImage::str,  &DebugImage::lineStr,    &DebugImage::rnglists,
                            &DebugImage::addr, &DebugImage::strOffsets, &DebugImage::ranges};

struct Rng {
    uint64_t s;
    uint64_t Next()
    {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return s >> 33;
    }
};

struct Subject {
    std::vector<uint8_t> file;
    DebugImage image;
    std::vector<uint64_t> addresses;
};

Subject Load(const std::string& name)
{
    Subject s;
    std::string path = std::string(LINEINFO_FIXTURE_DIR) + "/" + name;
    s.file = ReadWholeFile(path);
    s.image = DebugImage{};
    ElfDebugImage(s.file.data(), s.file.size(), s.image);
    for (const FunctionSymbol& f : FixtureFunctions(path, "fx_"))
        for (uint64_t k = 1; k <= f.size; k += 1 + f.size / 3)
            s.addresses.push_back(f.address + k);
    return s;
}

// Runs lookups on an image whose section `which` is replaced by `bytes`.
void Probe(const Subject& s, Span which, const std::vector<uint8_t>& bytes)
{
    DebugImage d = s.image;
    // Copies of the other sections too, so each is its own exact-size buffer.
    std::vector<std::vector<uint8_t>> copies;
    for (Span k : SectionList) {
        const ByteSpan& src = s.image.*k;
        copies.emplace_back(src.data, src.data + src.size);
        d.*k = ByteSpan{copies.back().data(), copies.back().size()};
    }
    std::vector<uint8_t> mutated = bytes;
    d.*which = ByteSpan{mutated.data(), mutated.size()};
    for (uint64_t a : s.addresses) {
        LineAnswer out{};
        LookupLine(d, a, out);
        ASSERT_LE(out.routine.len, 254);
        ASSERT_LE(out.source.len, 254);
    }
}

// LINEINFO_FUZZ_ROUNDS raises the number of mutation rounds for a longer run.
int Rounds()
{
    const char* e = std::getenv("LINEINFO_FUZZ_ROUNDS");
    return e ? std::atoi(e) : 40;
}

void Mutate(const Subject& s, uint64_t seed)
{
    Rng rng{seed};
    const int rounds = Rounds();
    for (Span k : SectionList) {
        const ByteSpan& src = s.image.*k;
        if (src.size == 0)
            continue;
        std::vector<uint8_t> orig(src.data, src.data + src.size);
        size_t step = orig.size() / 24 + 1;
        for (size_t cut = 0; cut < orig.size(); cut += step)  // truncations
            Probe(s, k, std::vector<uint8_t>(orig.begin(), orig.begin() + static_cast<long>(cut)));
        for (int round = 0; round < rounds; ++round) {
            std::vector<uint8_t> m = orig;
            for (int flips = 0; flips < 1 + round % 4; ++flips) {  // bit flips
                size_t at = rng.Next() % m.size();
                m[at] = static_cast<uint8_t>(m[at] ^ (1u << (rng.Next() % 8)));
            }
            if (round % 3 == 0 && m.size() >= 4) {  // a length-like field
                static const uint32_t LengthTable[] = {0xffffffffu, 0xfffffff0u, 0x7fffffffu, 0, 1};
                size_t at = rng.Next() % (m.size() - 3);
                uint32_t v = round % 2 ? LengthTable[rng.Next() % 5] : static_cast<uint32_t>(rng.Next());
                for (int i = 0; i < 4; ++i)
                    m[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
            }
            Probe(s, k, m);
        }
        std::vector<uint8_t> noise(orig.size());  // random bytes of the same size
        for (uint8_t& b : noise)
            b = static_cast<uint8_t>(rng.Next());
        Probe(s, k, noise);
    }
}

class FuzzTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzTest, MutatedSectionsAreSafe)
{
    Subject s = Load(GetParam());
    ASSERT_TRUE(HasLineInfo(s.image));
    ASSERT_FALSE(s.addresses.empty());
    Mutate(s, 12345);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FuzzTest,
                         ::testing::Values("g++_dwarf5_O2_pie", "clang++_dwarf5_O2_pie", "g++_dwarf4_O2_no-pie",
                                           "clang++_dwarf4_O0_pie"),
                         FixtureTestName);

}  // namespace
