#pragma once
// Writes small DWARF sections by hand for the reader's unit tests.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lineinfo/lineinfo.h"

struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint64_t v);
    Bytes& u16(uint64_t v);
    Bytes& u32(uint64_t v);
    Bytes& u64(uint64_t v);
    Bytes& uleb(uint64_t v);
    Bytes& sleb(int64_t v);
    Bytes& str(const std::string& s);  // with its zero
    Bytes& raw(const Bytes& other);
    size_t size() const { return b.size(); }
    void patch32(size_t at, uint32_t v);
    ByteSpan span() const { return ByteSpan{b.data(), b.size()}; }
};

// Line program pieces.
struct LineLayout {
    uint16_t version = 5;
    uint8_t min_inst = 1;
    uint8_t maxOps = 1;
    int8_t lineBase = -5;
    uint8_t lineRange = 14;
    uint8_t opcodeBase = 13;
    std::vector<uint8_t> extra_opcode_lengths;            // for opcodes 13..opcodeBase-1
    std::vector<std::string> dirs;                        // version 5: index 0 first
    std::vector<std::pair<std::string, uint64_t>> files;  // name, directory index
    // Version 5: when nonzero, the lists have an empty format and these counts.
    uint64_t bare_dir_count = 0, bare_file_count = 0;
};
// A whole line unit: header from layout, then program.
Bytes LineUnit(const LineLayout& layout, const Bytes& program);
void OpSetAddress(Bytes& p, uint64_t address);
void OpAdvancePc(Bytes& p, uint64_t n);
void OpAdvanceLine(Bytes& p, int64_t n);
void OpSetFile(Bytes& p, uint64_t file);
void OpCopy(Bytes& p);
void OpEndSequence(Bytes& p);
// Rows at address/line pairs in one sequence, ending at end.
void Sequence(Bytes& p, const std::vector<std::pair<uint64_t, int>>& rows, uint64_t end, uint64_t file = 1);

// Abbreviation declaration with (attribute, form) pairs.
void AbbrevDecl(Bytes& abbrev, uint64_t code, uint64_t tag, bool children,
                const std::vector<std::pair<uint64_t, uint64_t>>& attrs);
void AbbrevEnd(Bytes& abbrev);
// Unit header (32-bit format, 8-byte addresses); EndUnit fills in the length.
size_t BeginUnit(Bytes& info, uint16_t version, uint64_t abbrevOffset, uint8_t unitType = 1);
void EndUnit(Bytes& info, size_t start);
