#pragma once
#include <cstddef>
#include <cstdint>

#include "lineinfo/bytes/span.h"

// An executable image as the reader sees it: the debug sections an ELF or PE
// file holds, stored plain or compressed, its symbol tables, and where they
// lie in the file.

// A debug section stored compressed: its compressed stream, the size of
// its bytes once decoded, and how it was compressed.
enum class Packing : uint8_t { None, Zlib, Zstd };
struct PackedSpan {
    ByteSpan stream;
    uint64_t size;
    Packing packing;
    bool padded;  // zero bytes may follow the stream (a PE section's file alignment)
};
// The sections the reader uses, in the one order that indexes their names
// (sections.cpp), DebugImage's spans (SpanAt) and its `packed` records, and
// ImageLayout's arrays. Those a lookup reads, line through ranges, may be
// stored compressed. The symbol tables' slots come after those found by
// name: their sections are found by type (ELF) or by the file header (PE).
// .gnu_debugdata, found by name, stands next to them: it holds a symbol
// table too, inside an xz-compressed ELF file of its own.
enum SectionSlot : int {
    LineSlot,
    LineStrSlot,
    InfoSlot,
    AbbrevSlot,
    StrSlot,
    StrOffsetsSlot,
    AddrSlot,
    RnglistsSlot,
    RangesSlot,
    DebugLinkSlot,
    AltLinkSlot,
    SupSlot,
    BuildIdSlot,
    DebugDataSlot,
    SymtabSlot,
    StrtabSlot,
    DynsymSlot,
    DynstrSlot,
    CoffSymbolsSlot,
    CoffStringsSlot,
    PeSectionsSlot,
    SlotCount
};
inline constexpr int PackableSpans = DebugLinkSlot;

// The sections a container gives the DWARF reader; empty spans where absent.
// A compressed section has an empty span and a record in `packed` at its
// slot, until UnpackSections puts its decoded bytes in place.
struct DebugImage {
    ByteSpan line, lineStr, info, abbrev, str, strOffsets, addr, rnglists, ranges;
    ByteSpan debuglink;  // contents of .gnu_debuglink, if any
    ByteSpan altlink;    // of .gnu_debugaltlink: the file holding the entries moved out of this one
    ByteSpan sup;        // of .debug_sup: the same in the later spelling
    ByteSpan buildId;    // the GNU build ID: the descriptor of .note.gnu.build-id
    // ELF: the symbol table (.symtab) and the dynamic one (.dynsym), each
    // with the string table its link names, when the checks of lineinfo/symbols passed them
    // whole in the file.
    ByteSpan symtab, strtab, dynsym, dynstr;
    // ELF: .gnu_debugdata as stored, an xz-compressed ELF file whose
    // .symtab holds the routines a stripped program's .dynsym lacks
    // (lineinfo/symbols/embedded.h reads it).
    ByteSpan debugdata;
    // PE: the COFF symbol table, the string table after it, and the
    // section headers its symbols' section numbers count.
    ByteSpan coffSymbols, coffStrings, peSections;
    uint64_t anchor;  // link-time anchor: ELF e_entry; PE optional-header ImageBase
    PackedSpan packed[PackableSpans];
    // The image of the file altlink or sup names, when it was found and
    // checked; strings and entries that refer there are read from it.
    const DebugImage* alt;
};

// The most the compressed sections of one image may take once decoded,
// together. The line information of any program this run-time serves is far
// below it; it keeps a section header that claims more (up to 2^64 bytes)
// from making a lookup ask for that much memory or decode for long.
inline constexpr uint64_t MaxUnpackedSize = uint64_t{256} << 20;

// The memory the compressed sections of d take once decoded, each rounded
// up to 16 bytes; 0 when there are none. False when it is above
// MaxUnpackedSize.
bool UnpackedSize(const DebugImage& d, size_t& size);
// Decodes the compressed sections of d into memory (size bytes, at least
// what UnpackedSize gave) and puts each in place of its record. False when
// one does not decode to exactly its stated size: then the image's line
// information is unusable.
bool UnpackSections(DebugImage& d, uint8_t* memory, size_t size);
// Puts the sections UnpackSections decoded from the same records into
// memory in place of their records again, without decoding.
bool PlaceUnpacked(DebugImage& d, uint8_t* memory, size_t size);

// Where the sections of an image lie in its file, as offsets: the same file
// mapped again, at another address, gives the same image without its
// headers being read again. A compressed section is known by where its
// stream lies.
inline constexpr int ImageSpans = SlotCount;
struct PackedPlace {
    uint64_t offset, streamSize, size;
    Packing packing;  // None where the section is not compressed
    bool padded;
};
struct ImageLayout {
    uint64_t offset[ImageSpans];
    uint64_t size[ImageSpans];  // 0 where the section is absent
    uint64_t anchor;
    PackedPlace packed[PackableSpans];
};
ImageLayout LayoutOf(const DebugImage& d, const uint8_t* file);
DebugImage ImageAt(const ImageLayout& layout, const uint8_t* file);

// Why ElfDebugImage refused a file; None when it read it.
enum class ElfRefusal : uint8_t {
    None,
    TooShort,              // no bytes, or fewer than the 64 of the file header
    BadMagic,              // not "\x7fELF"
    Not64Bit,              // the class byte is not 64-bit
    NotLittleEndian,       // the data byte is not little-endian
    NoSectionTable,        // e_shoff is 0
    SectionEntryTooSmall,  // e_shentsize below 64
    SectionTableOutside,   // e_shoff past the file's end
    SectionHeaderCut,      // the first section header runs past the file's end
    TooManySections,       // the section count (in e_shnum or section 0) runs past the file's end
    BadNamesIndex,         // the section names' index is not that of a section
};
// Reads a 64-bit little-endian ELF file's debug sections and symbol
// tables; a section it cannot use stays absent and refuses nothing.
ElfRefusal ElfDebugImage(const uint8_t* file, size_t size, DebugImage& out);

// Why PeDebugImage refused a file; None when it read it.
enum class PeRefusal : uint8_t {
    None,
    TooShort,                // no bytes, or fewer than the 64 of the MZ header
    NoMzMark,                // not "MZ"
    CoffHeaderCut,           // the PE header lies past the file's end or is cut by it
    NoPeSignature,           // not "PE\0\0" where the MZ header points
    OptionalHeaderTooSmall,  // its stated size is below the 32 bytes read
    NotPe32Plus,             // the optional header's magic is not PE32+
    OptionalHeaderCut,       // the optional header runs past the file's end
    SectionTableCut,         // the section count runs past the file's end
};
// Reads a PE32+ image's debug sections and its COFF symbol table. Long
// section names ("/NNN") are looked up in the COFF string table.
PeRefusal PeDebugImage(const uint8_t* file, size_t size, DebugImage& out);

// Whether both images carry a build ID and it is the same.
bool SameBuildId(const DebugImage& a, const DebugImage& b);
