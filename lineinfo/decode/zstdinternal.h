#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lineinfo/decode/zstd.h"

// The pieces of the Zstandard decoder shared by its files: the backward bit
// reader, the decoding tables and the state a frame carries from block to block.

inline constexpr size_t ZstdBlockLimit = 128 * 1024;  // largest block content
inline constexpr unsigned ZstdHufMaxBits = 11;
inline constexpr size_t ZstdLiteralSlack = 32;  // readable bytes past the literals, for wide copies

inline uint64_t ZstdLoad64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline unsigned ZstdHighBit(uint32_t v)
{
    return 31u - static_cast<unsigned>(__builtin_clz(v));
}

// A bit stream read backwards from its last byte, whose highest set bit marks
// where the stream starts. The container holds the 8 bytes at ptr; consumed
// counts the bits already taken from its top. Reading past the stream's first
// bit leaves consumed above 64 at ptr == begin, which stays so: callers check
// once, at the end, whether the stream was used exactly.
struct BackBits {
    const uint8_t* begin;
    const uint8_t* ptr;
    uint64_t bits;
    uint32_t consumed;
};

// False when the stream is empty or its last byte holds no marker.
inline bool BackBitsInit(BackBits& b, const uint8_t* p, size_t n)
{
    if (n == 0 || p[n - 1] == 0)
        return false;
    b.begin = p;
    uint32_t lead = 8 - ZstdHighBit(p[n - 1]);
    if (n >= 8) {
        b.ptr = p + n - 8;
        b.bits = ZstdLoad64(b.ptr);
        b.consumed = lead;
    } else {
        // A short stream sits in the low bytes; the empty high bytes count as read.
        b.ptr = p;
        b.bits = 0;
        for (size_t i = 0; i < n; i++)
            b.bits |= uint64_t{p[i]} << (8 * i);
        b.consumed = lead + static_cast<uint32_t>(8 * (8 - n));
    }
    return true;
}

// Moves the container back over the whole bytes read, as far as the start.
inline void BackBitsReload(BackBits& b)
{
    size_t step = b.consumed >> 3;
    size_t room = static_cast<size_t>(b.ptr - b.begin);
    if (step > room)
        step = room;
    if (step == 0)
        return;
    b.ptr -= step;
    b.consumed -= static_cast<uint32_t>(8 * step);
    b.bits = ZstdLoad64(b.ptr);
}

// The next n bits (0..32); at most 57 bits may be read between reloads.
inline uint32_t BackBitsRead(BackBits& b, unsigned n)
{
    uint64_t v = ((b.bits << (b.consumed & 63)) >> 1) >> (63 - n);
    b.consumed += n;
    return static_cast<uint32_t>(v);
}

// Every bit of the stream read, and none beyond.
inline bool BackBitsDone(BackBits& b)
{
    BackBitsReload(b);
    return b.ptr == b.begin && b.consumed == 64;
}

inline bool BackBitsOverrun(const BackBits& b)
{
    return b.consumed > 64;
}

// One state of a finite-state-entropy table: the symbol's base value and
// additional bits (for sequence codes), and how to reach the next state.
struct FseEntry {
    uint16_t next;
    uint8_t nbBits;
    uint8_t extra;
    uint32_t base;
};

struct HufEntry {
    uint8_t symbol;
    uint8_t nbBits;
};

// Reads a table description (normalized counts) at p; returns the bytes it
// took, 0 when it is malformed or runs past n, with why set. count receives
// the number of symbols described, log the accuracy.
size_t ZstdReadCounts(const uint8_t* p, size_t n, int16_t* norm, unsigned maxSymbol, unsigned maxLog,
                      unsigned& count, unsigned& log, ZstdResult& why);
// Builds the decoding table of 2^log states. Without bases a state's base is
// its symbol and it has no additional bits. Counts ZstdReadCounts accepted
// always fill the table exactly; false only for counts it would refuse.
bool ZstdBuildFse(FseEntry* table, const int16_t* norm, unsigned count, unsigned log, const uint32_t* bases,
                  const uint8_t* extras);

// What a block leaves of one sequence code's table for the next.
struct ZstdCodeTable {
    unsigned log;
    bool has;         // the repeat mode may use it
    bool predefined;  // it is the predefined table, which the predefined mode then need not build
};

struct ZstdState {
    HufEntry huf[1 << ZstdHufMaxBits];
    unsigned hufBits;
    bool hasHuf;
    FseEntry ll[512], ml[512], of[256];
    ZstdCodeTable llCode, mlCode, ofCode;
    uint32_t rep[3];
    const uint8_t* lit;
    size_t litSize;
    uint8_t litBuffer[ZstdBlockLimit + ZstdLiteralSlack];
    ZstdResult why;  // the reason of a refusal, set where it is found
};

// Records why the frames are refused; 0, for the refusing check to return.
inline size_t ZstdRefuse(ZstdState& s, ZstdResult why)
{
    s.why = why;
    return 0;
}

// ZstdDecode without the demand that out be filled: made receives the bytes
// the frames gave (so far, when refused).
ZstdResult ZstdDecodeSome(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize, size_t& made);

// Reads a Huffman tree description into s.huf; returns the bytes used, 0 on
// error. Each of these three sets s.why when it refuses.
size_t ZstdReadHuffman(ZstdState& s, const uint8_t* p, size_t n);
// Decodes the literals section at the start of a block into s.lit and
// s.litSize; returns its size, 0 on error.
size_t ZstdReadLiterals(ZstdState& s, const uint8_t* p, size_t n, size_t blockMax);
// Decodes and runs the sequences section: the block's output goes at op,
// which advances; matches reach back to frameStart at most, and the block
// makes at most blockMax bytes and stops at end.
bool ZstdRunSequences(ZstdState& s, const uint8_t* p, size_t n, uint8_t* frameStart, uint8_t*& op, uint8_t* end,
                      size_t blockMax);
