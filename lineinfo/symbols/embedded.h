#pragma once
#include <cstddef>
#include <cstdint>

#include "lineinfo/decode/xz.h"
#include "lineinfo/image/image.h"
#include "lineinfo/symbols/symbols.h"

// The symbol table a stripped ELF program carries in .gnu_debugdata: an
// xz-compressed ELF file whose .symtab holds the routines the program's
// .dynsym lacks, at the program's own link-time addresses. The caller gives
// the memory it is decoded into (its size from EmbeddedSize), keeps it
// while it uses the table, and may keep it for later lookups.

// Why the embedded table could not be used; None when it can.
enum class EmbeddedRefusal : uint8_t {
    None,
    NoSection,    // the image holds no .gnu_debugdata (or one of no bytes)
    SizeUnread,   // XzDecodedSize refused the stream (which XzResult: xz)
    TooLarge,     // its stated decoded size is above MaxEmbeddedSize
    NoMemory,     // the caller had no memory of that size for it
    Undecodable,  // XzDecode refused the stream (which XzResult: xz)
    NotElf,       // ElfDebugImage refused the decoded file (which ElfRefusal: elf)
    NoTable,      // the decoded file holds no symbol table
};
struct EmbeddedReason {
    EmbeddedRefusal why;
    XzResult xz;     // for SizeUnread and Undecodable
    ElfRefusal elf;  // for NotElf
};

// The most .gnu_debugdata may decode to. The file holds the function
// symbols alone: a program of a hundred thousand routines needs a few MiB.
// The bound keeps a stream that claims more from making a lookup ask for
// that much memory or decode for long.
inline constexpr uint64_t MaxEmbeddedSize = uint64_t{64} << 20;

// The decoded size of d's .gnu_debugdata, read from its xz index and
// footer: why.why is None when it is known and within the bound.
EmbeddedReason EmbeddedSize(const DebugImage& d, size_t& size);

// Decodes d's .gnu_debugdata into memory (exactly the size EmbeddedSize
// gave; null when that is 0) and takes the symbol table of the file it
// holds: on None, table's spans lie in memory.
EmbeddedReason EmbeddedTable(const DebugImage& d, uint8_t* memory, size_t size, SymbolTable& table);
