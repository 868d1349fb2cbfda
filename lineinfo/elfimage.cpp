/*
 * Turns a 64-bit little-endian ELF file held in memory into a DebugImage. ElfDebugImage checks the
 * file header, finds the section table and the section names, then hands each named section to
 * PlaceSection, with its data cut out by SectionData. Last, it narrows the collected notes to the
 * build ID, which SameBuildId compares between two images. Sizes and offsets come from the file,
 * so they are checked against its size before use.
 */
#include "lineinfo/bytereader.h"
#include "lineinfo/sections.h"

namespace {

constexpr uint32_t SectionNoBits = 8;
constexpr uint64_t SectionCompressed = 0x800;
constexpr size_t HeaderSize = 64;
constexpr size_t SectionHeaderSize = 64;

struct SectionHeader {
    uint32_t name;
    uint32_t type;
    uint64_t flags;
    uint64_t offset;
    uint64_t size;
    uint32_t link;
};

// The fields read and skipped add up to 64 bytes, so a header cut short anywhere, even in its
// unused tail, is refused.
bool ReadSectionHeader(ByteSpan file, uint64_t at, SectionHeader& s)
{
    ByteReader r = ReaderAt(file, at);
    s.name = ReadU32(r);
    s.type = ReadU32(r);
    s.flags = ReadU64(r);
    Skip(r, 8);  // address
    s.offset = ReadU64(r);
    s.size = ReadU64(r);
    s.link = ReadU32(r);
    Skip(r, 20);
    return !r.bad;
}

ByteSpan SectionData(ByteSpan file, const SectionHeader& s)
{
    ByteSpan none{nullptr, 0};
    // Such a section states a size but has no bytes in the file.
    if (s.type == SectionNoBits)
        return none;
    // Comparing the size with what is left after the offset avoids the sum of the two, which could
    // wrap past 64 bits.
    if (s.offset > file.size || s.size > file.size - s.offset)
        return none;
    return ByteSpan{file.data + s.offset, static_cast<size_t>(s.size)};
}

constexpr uint32_t NoteGnuBuildId = 3;

// The descriptor of the first GNU build-ID note among the notes of a
// section; empty when there is none or the notes are malformed.
ByteSpan BuildIdOf(ByteSpan notes)
{
    ByteReader r = MakeReader(notes);
    while (Left(r) >= 12) {
        uint32_t namesz = ReadU32(r);
        uint32_t descsz = ReadU32(r);
        uint32_t type = ReadU32(r);
        size_t name = r.pos;
        // Names and descriptors are padded to 4 bytes, so a size of 5 steps over 8. Widening first
        // keeps a size near the 32-bit limit from wrapping to a small step.
        Skip(r, (uint64_t{namesz} + 3) & ~uint64_t{3});
        size_t desc = r.pos;
        Skip(r, (uint64_t{descsz} + 3) & ~uint64_t{3});
        if (r.bad)
            break;
        bool gnu = namesz == 4 && notes.data[name] == 'G' && notes.data[name + 1] == 'N' &&
                   notes.data[name + 2] == 'U' && notes.data[name + 3] == 0;
        if (gnu && type == NoteGnuBuildId && descsz > 0)
            return ByteSpan{notes.data + desc, descsz};
    }
    return ByteSpan{nullptr, 0};
}

}  // namespace

bool SameBuildId(const DebugImage& a, const DebugImage& b)
{
    // An image without a build ID matches nothing, not even another without one.
    if (a.buildId.size == 0 || a.buildId.size != b.buildId.size)
        return false;
    for (size_t i = 0; i < a.buildId.size; ++i)
        if (a.buildId.data[i] != b.buildId.data[i])
            return false;
    return true;
}

// Clears out first, but a false return can leave it partly filled.
bool ElfDebugImage(const uint8_t* data, size_t size, DebugImage& out)
{
    out = DebugImage{};
    ByteSpan file{data, size};
    if (data == nullptr || size < HeaderSize)
        return false;
    if (data[0] != 0x7f || data[1] != 'E' || data[2] != 'L' || data[3] != 'F')
        return false;
    if (data[4] != 2 || data[5] != 1)
        return false;  // 64-bit, little-endian
    ByteReader r = ReaderAt(file, 24);
    out.anchor = ReadU64(r);
    Skip(r, 8);  // program headers
    uint64_t shoff = ReadU64(r);
    Skip(r, 10);
    uint16_t shentsize = ReadU16(r);
    uint64_t shnum = ReadU16(r);
    uint32_t shstrndx = ReadU16(r);
    if (r.bad || shoff == 0 || shentsize < SectionHeaderSize || shoff > size)
        return false;
    SectionHeader first{};
    if (!ReadSectionHeader(file, shoff, first))
        return false;
    if (shnum == 0)
        shnum = first.size;  // many sections: count in section 0
    if (shstrndx == 0xffff)
        shstrndx = first.link;
    // Dividing the room left avoids an overflowing product: with 1000 bytes left and 64-byte
    // headers, at most 15 sections pass. The earlier checks keep the subtraction from wrapping and
    // the divisor from being 0.
    if (shnum > (size - shoff) / shentsize || shstrndx >= shnum)
        return false;
    SectionHeader names{};
    if (!ReadSectionHeader(file, shoff + uint64_t{shstrndx} * shentsize, names))
        return false;
    ByteSpan strtab = (names.flags & SectionCompressed) != 0 ? ByteSpan{nullptr, 0} : SectionData(file, names);
    // Section 0 describes no data; it only carries the overflow values used above.
    for (uint64_t i = 1; i < shnum; ++i) {
        SectionHeader s{};
        if (!ReadSectionHeader(file, shoff + i * shentsize, s))
            return false;
        size_t n = 0;
        const char* name = StringAt(strtab, s.name, n);
        SectionForm form = (s.flags & SectionCompressed) != 0 ? SectionForm::ElfCompressed : SectionForm::Plain;
        if (name != nullptr)
            PlaceSection(out, name, n, SectionData(file, s), form);
    }
    // Until here buildId holds the whole note section, so this must follow the loop.
    out.buildId = BuildIdOf(out.buildId);
    return true;
}
