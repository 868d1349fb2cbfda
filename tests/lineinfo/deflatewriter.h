#pragma once
// Writes DEFLATE streams bit by bit, so that the decoder's tests can say
// exactly which blocks, codes and symbols a stream holds, damaged ones
// included.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct DeflateWriter {
    std::vector<uint8_t> bytes;
    uint64_t pending = 0;
    unsigned count = 0;

    // n bits of v, least significant first (header fields, extra bits).
    void Bits(uint32_t v, unsigned n);
    // A Huffman code of n bits, most significant first.
    void Code(uint32_t code, unsigned n);
    // Zero bits to the next byte boundary.
    void Align();
    std::vector<uint8_t> Finish();

    // A stored block holding data; a wrong `nlen` when `complement` is false.
    void Stored(bool last, const std::string& data, bool complement = true);
    // The header of a fixed-code block; then Literal, Match and End.
    void FixedHeader(bool last, unsigned type = 1);
};

// A canonical code: each symbol's code from its length (0: unused).
struct Canonical {
    std::vector<uint8_t> lens;
    std::vector<uint32_t> codes;
};
Canonical CanonicalCode(const std::vector<uint8_t>& lens);
Canonical FixedLiteralCode();
Canonical FixedDistanceCode();

// Symbols through a pair of codes: literals, matches and the block's end.
struct SymbolWriter {
    DeflateWriter& w;
    Canonical lit, dist;
    void Symbol(unsigned s) { w.Code(lit.codes[s], lit.lens[s]); }
    void Literal(uint8_t byte) { Symbol(byte); }
    void Literals(const std::string& text);
    // length 3..258, distance 1..32768, with their extra bits.
    void Match(unsigned length, unsigned distance);
    void End() { Symbol(256); }
};

// A dynamic block's header as it is sent: the counts, the code-length
// code's lengths in symbol order, then code-length symbols with the values
// of their extra bits.
struct DynamicHeader {
    unsigned nlit, ndist;
    std::vector<uint8_t> codeLens;  // 19
    std::vector<std::pair<unsigned, unsigned>> sequence;
};
// The plain header for these lengths: every length sent as itself, under a
// code-length code of 4 bits for each of 0..15.
DynamicHeader PlainHeader(const std::vector<uint8_t>& litLens, const std::vector<uint8_t>& distLens);
void WriteDynamicHeader(DeflateWriter& w, bool last, const DynamicHeader& h);

// The zlib wrapper around DEFLATE data: header 78 01, then the data, then the
// Adler-32 of `decoded`.
std::vector<uint8_t> ZlibWrap(const std::vector<uint8_t>& deflate, const std::string& decoded);
// The Adler-32 as its definition states it, one byte and one reduction a step.
uint32_t AdlerByDefinition(const std::string& data);
