#pragma once
// Small 64-bit little-endian ELF files made by hand for the symbol readers'
// tests: chosen sections, function symbol tables, and a .gnu_debugdata that
// holds another such file xz-compressed.
#include <cstdint>
#include <string>
#include <vector>

#include "xzwriter.h"

struct ElfPart {
    std::string name;
    uint32_t type;  // 1 PROGBITS, 2 SYMTAB, 3 STRTAB, 11 DYNSYM
    Bytes data;
    uint32_t link = 0;
    uint64_t entrySize = 0;
};

// The file of parts, each part i as section i + 1, then .shstrtab; the
// entry point is the link-time anchor the readers take.
Bytes ElfFile(const std::vector<ElfPart>& parts, uint64_t entry = 0x1000);

// A function symbol: global, defined in section 1.
struct ElfFunction {
    std::string name;
    uint64_t value, size;
};
// Appends a symbol table of type (2 or 11) named table, and the string
// table it links to named strings.
void AddFunctions(std::vector<ElfPart>& parts, uint32_t type, const std::string& table,
                  const std::string& strings, const std::vector<ElfFunction>& functions);

// data as one .xz stream of uncompressed LZMA2 chunks, CRC-32 checked.
Bytes XzOfPlain(const Bytes& data);
// A stream whose index claims `size` decoded bytes for one block of 12
// bytes that hold no LZMA2 data: XzDecodedSize, which reads no block,
// gives size; XzDecode refuses it.
Bytes XzClaiming(uint64_t size);
