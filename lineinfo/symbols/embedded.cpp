/*
 * Reaches the symbol table of an ELF file stored compressed inside an image, in two steps.
 * EmbeddedSize tells how much memory is needed, then EmbeddedTable decodes into the caller's
 * block, reads it as an ELF image and picks its table. A refusal carries the result code of the
 * step that failed, with the other codes left at Ok or None.
 */
#include "lineinfo/symbols/embedded.h"

#include "lineinfo/workcounts.h"

static uint32_t Decodings = 0;

uint32_t EmbeddedDecodings()
{
    return Decodings;
}

EmbeddedReason EmbeddedSize(const DebugImage& d, size_t& size)
{
    size = 0;
    if (d.debugdata.size == 0)
        return EmbeddedReason{EmbeddedRefusal::NoSection, XzResult::Ok, ElfRefusal::None};
    uint64_t decoded = 0;
    if (XzResult r = XzDecodedSize(d.debugdata, decoded); r != XzResult::Ok)
        return EmbeddedReason{EmbeddedRefusal::SizeUnread, r, ElfRefusal::None};
    // Compared while still 64 bits wide, so the narrowing to size_t below cannot drop high bits.
    if (decoded > MaxEmbeddedSize)
        return EmbeddedReason{EmbeddedRefusal::TooLarge, XzResult::Ok, ElfRefusal::None};
    size = static_cast<size_t>(decoded);
    return EmbeddedReason{EmbeddedRefusal::None, XzResult::Ok, ElfRefusal::None};
}

EmbeddedReason EmbeddedTable(const DebugImage& d, uint8_t* memory, size_t size, SymbolTable& table)
{
    table = SymbolTable{};
    if (d.debugdata.size == 0)
        return EmbeddedReason{EmbeddedRefusal::NoSection, XzResult::Ok, ElfRefusal::None};
    // Counted before the outcome is known, so a stream that fails to decode counts too.
    Decodings++;
    if (XzResult r = XzDecode(d.debugdata, memory, size); r != XzResult::Ok)
        return EmbeddedReason{EmbeddedRefusal::Undecodable, r, ElfRefusal::None};
    DebugImage inner{};
    if (ElfRefusal r = ElfDebugImage(memory, size, inner); r != ElfRefusal::None)
        return EmbeddedReason{EmbeddedRefusal::NotElf, XzResult::Ok, r};
    // The file's own .symtab, else its .dynsym; a table of another format
    // cannot come from an ELF image.
    table = SymbolTableOf(inner);
    if (table.format == SymbolFormat::None)
        return EmbeddedReason{EmbeddedRefusal::NoTable, XzResult::Ok, ElfRefusal::None};
    return EmbeddedReason{EmbeddedRefusal::None, XzResult::Ok, ElfRefusal::None};
}
