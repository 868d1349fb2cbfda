/*
 * Files the sections of an ELF or PE image into the slots of a DebugImage, and converts such an
 * image to file offsets and back. PlaceSection looks a name up among the slots and stores either
 * the plain bytes or, through Unwrapped, a record of the compressed stream. LayoutOf and ImageAt
 * turn pointers into offsets and offsets into pointers. Slot numbers tie these together: they
 * index the spans, the names and the layout arrays alike.
 */
#include "lineinfo/image/sections.h"

#include "lineinfo/bytes/bytereader.h"

static bool NameIs(const char* name, size_t n, const char* want)
{
    size_t i = 0;
    for (; i < n && want[i] != 0; ++i)
        if (name[i] != want[i])
            return false;
    // Both must end together, or a prefix would match: ".debug_line" agrees with the first 11
    // characters of ".debug_line_str", but want[11] is '_', so the answer is false.
    return i == n && want[i] == 0;
}

// Every span of DebugImage, by its slot.
const ByteSpan& SpanAt(const DebugImage& d, int i)
{
    switch (i) {
    case LineSlot: return d.line;
    case LineStrSlot: return d.lineStr;
    case InfoSlot: return d.info;
    case AbbrevSlot: return d.abbrev;
    case StrSlot: return d.str;
    case StrOffsetsSlot: return d.strOffsets;
    case AddrSlot: return d.addr;
    case RnglistsSlot: return d.rnglists;
    case RangesSlot: return d.ranges;
    case DebugLinkSlot: return d.debuglink;
    case AltLinkSlot: return d.altlink;
    case SupSlot: return d.sup;
    case BuildIdSlot: return d.buildId;
    case DebugDataSlot: return d.debugdata;
    case SymtabSlot: return d.symtab;
    case StrtabSlot: return d.strtab;
    case DynsymSlot: return d.dynsym;
    case DynstrSlot: return d.dynstr;
    case CoffSymbolsSlot: return d.coffSymbols;
    case CoffStringsSlot: return d.coffStrings;
    default: return d.peSections;
    }
}

ByteSpan& SpanAt(DebugImage& d, int i)
{
    // The cast to const selects the other overload; without it this function would call itself
    // without end.
    return const_cast<ByteSpan&>(SpanAt(static_cast<const DebugImage&>(d), i));
}
static_assert(sizeof(DebugImage) == ImageSpans * sizeof(ByteSpan) + sizeof(uint64_t) +
                                        sizeof(DebugImage::packed) + sizeof(DebugImage::alt),
              "a span of DebugImage has no slot");
// SpanAt returns peSections from its default case, so this must stay the last slot: one added
// after it would share that span.
static_assert(PeSectionsSlot == ImageSpans - 1);

// The name of the section in slot i; null for the slots of sections not
// found by name. The build ID's slot holds the whole note until
// ElfDebugImage reads it.
static const char* SectionName(int i)
{
    switch (i) {
    case LineSlot: return ".debug_line";
    case LineStrSlot: return ".debug_line_str";
    case InfoSlot: return ".debug_info";
    case AbbrevSlot: return ".debug_abbrev";
    case StrSlot: return ".debug_str";
    case StrOffsetsSlot: return ".debug_str_offsets";
    case AddrSlot: return ".debug_addr";
    case RnglistsSlot: return ".debug_rnglists";
    case RangesSlot: return ".debug_ranges";
    case DebugLinkSlot: return ".gnu_debuglink";
    case AltLinkSlot: return ".gnu_debugaltlink";
    case SupSlot: return ".debug_sup";
    case BuildIdSlot: return ".note.gnu.build-id";
    case DebugDataSlot: return ".gnu_debugdata";
    default: return nullptr;
    }
}
static_assert(PackableSpans <= ImageSpans);

constexpr uint32_t ElfCompressZlib = 1, ElfCompressZstd = 2;
constexpr uint32_t GnuZlibMark = 0x42494C5Au;  // "ZLIB"

// The stream and its decoded size after a compression header: the GNU one
// ("ZLIB", 8 bytes big-endian) or Elf64_Chdr. p is empty (Packing None)
// unless the header is read and names a known kind.
static SectionRefusal Unwrapped(ByteSpan data, bool gnu, bool padded, PackedSpan& p)
{
    p = PackedSpan{};
    ByteReader r = MakeReader(data);
    uint32_t kind = ReadU32(r);
    uint64_t size = 0;
    if (gnu) {
        // Most significant byte first: 00 00 00 00 00 01 00 00 gives 65536.
        for (int i = 0; i < 8; ++i)
            size = size << 8 | ReadU8(r);
    } else {
        Skip(r, 4);
        size = ReadU64(r);
        Skip(r, 8);  // the alignment the decoded bytes ask for
    }
    // Checked before kind and size are looked at, since they mean nothing after a read past the
    // end.
    if (r.bad)
        return SectionRefusal::HeaderCut;
    if (gnu && kind != GnuZlibMark)
        return SectionRefusal::NoZlibMark;
    Packing packing = gnu || kind == ElfCompressZlib ? Packing::Zlib
                      : kind == ElfCompressZstd      ? Packing::Zstd
                                                     : Packing::None;
    if (packing == Packing::None)
        return SectionRefusal::UnknownPacking;
    // The stream starts after 12 bytes of GNU header or 24 of Elf64_Chdr, so 100 bytes of GNU data
    // leave a stream of 88.
    p = PackedSpan{ByteSpan{data.data + r.pos, data.size - r.pos}, size, packing, padded};
    return SectionRefusal::None;
}

SectionRefusal PlaceSection(DebugImage& d, const char* name, size_t n, ByteSpan data, SectionForm form)
{
    // ".zdebug_x" is ".debug_x" compressed: looked up without its "z".
    char plain[32];
    bool gnu = n > 8 && NameIs(name, 8, ".zdebug_");
    if (gnu && n > sizeof plain)
        return SectionRefusal::NameTooLong;
    if (gnu) {
        // Closes the gap left by the 'z': ".zdebug_line" with n = 12 becomes ".debug_line" with n
        // = 11. No terminating zero is needed, since NameIs goes by n.
        plain[0] = '.';
        for (size_t i = 2; i < n; ++i)
            plain[i - 1] = name[i];
        name = plain;
        n--;
    }
    int slot = 0;
    while (slot < ImageSpans && (SectionName(slot) == nullptr || !NameIs(name, n, SectionName(slot))))
        slot++;
    if (slot == ImageSpans)
        return SectionRefusal::UnknownName;
    bool packed = gnu || form == SectionForm::ElfCompressed;
    // d.packed ends before these slots, so compressed data has no record to go to here.
    if (slot >= PackableSpans) {
        if (packed)
            return SectionRefusal::NotPackable;
        SpanAt(d, slot) = data;
        return SectionRefusal::None;
    }
    // Span and record are never both filled, and a later section of the same name replaces both.
    // When Unwrapped refuses the header, both stay empty and the section counts as absent.
    SpanAt(d, slot) = packed ? ByteSpan{nullptr, 0} : data;
    d.packed[slot] = PackedSpan{};
    return packed ? Unwrapped(data, gnu, form == SectionForm::Padded, d.packed[slot]) : SectionRefusal::None;
}

// The spans have to point into file, so an image with compressed sections must come here before
// UnpackSections puts decoded memory in their place. A span at file + 0x400 is kept as 0x400;
// ImageAt with the file at 0x9000 makes it 0x9400.
ImageLayout LayoutOf(const DebugImage& d, const uint8_t* file)
{
    ImageLayout l{};
    for (int i = 0; i < ImageSpans; ++i) {
        const ByteSpan& s = SpanAt(d, i);
        if (s.data == nullptr || s.size == 0)
            continue;
        l.offset[i] = static_cast<uint64_t>(s.data - file);
        l.size[i] = s.size;
    }
    for (int i = 0; i < PackableSpans; ++i) {
        const PackedSpan& p = d.packed[i];
        if (p.packing == Packing::None)
            continue;
        l.packed[i] = PackedPlace{static_cast<uint64_t>(p.stream.data - file), p.stream.size, p.size, p.packing,
                                  p.padded};
    }
    l.anchor = d.anchor;
    return l;
}

DebugImage ImageAt(const ImageLayout& l, const uint8_t* file)
{
    // The layout does not hold alt, so it comes back null. The layout must be one of this same
    // file, as its offsets are used unchecked.
    DebugImage d{};
    for (int i = 0; i < ImageSpans; ++i)
        if (l.size[i] != 0)
            SpanAt(d, i) = ByteSpan{file + l.offset[i], static_cast<size_t>(l.size[i])};
    for (int i = 0; i < PackableSpans; ++i) {
        const PackedPlace& p = l.packed[i];
        if (p.packing == Packing::None)
            continue;
        d.packed[i] = PackedSpan{ByteSpan{file + p.offset, static_cast<size_t>(p.streamSize)}, p.size,
                                 p.packing, p.padded};
    }
    d.anchor = l.anchor;
    return d;
}
