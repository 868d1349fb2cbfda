#pragma once
#include <cstddef>
#include <cstdint>

#include "lineinfo/bytes/bytereader.h"
#include "lineinfo/decode/xz.h"

// The pieces of the .xz decoder shared by its files: the LZMA probability
// model and state a block carries from chunk to chunk, the LZMA2 chunk
// reader, the checks and the variable-length numbers of the container.

// One length coder: lengths 2..9, 10..17 by position state, 18..273 shared.
struct LzmaLengthModel {
    uint16_t choice;
    uint16_t choice2;
    uint16_t low[16][8];
    uint16_t mid[16][8];
    uint16_t high[256];
};

inline constexpr unsigned LzmaStates = 12;
inline constexpr unsigned LzmaLiteralCoders = 16;  // 2^(lc + lp), lc + lp being at most 4 in LZMA2

// Every probability of the model, each 11 bits, starting at one half.
struct LzmaModel {
    uint16_t isMatch[LzmaStates][16];
    uint16_t isRep[LzmaStates];
    uint16_t isRepG0[LzmaStates];
    uint16_t isRepG1[LzmaStates];
    uint16_t isRepG2[LzmaStates];
    uint16_t isRep0Long[LzmaStates][16];
    uint16_t slot[4][64];
    uint16_t special[115];  // distances 4..127: reverse trees, each based at distance minus slot
    uint16_t align[16];
    LzmaLengthModel match;
    LzmaLengthModel rep;
    uint16_t literal[LzmaLiteralCoders][0x300];
};

// What an LZMA chunk leaves for the next one of its block: the model, the
// literal and position parameters, the state and the four latest distances
// (each less one).
struct LzmaState {
    LzmaModel model;
    unsigned lc, lp, pb;
    unsigned state;
    uint32_t rep[4];
};

// Sets lc, lp and pb from a properties byte; false (why set) when it is
// refused.
bool LzmaSetProperties(LzmaState& s, uint8_t props, XzResult& why);
// Every probability at one half, state 0, the distances all 1.
void LzmaReset(LzmaState& s);

// Decodes one LZMA chunk: `packed` coded bytes at in make `unpacked` bytes
// at out[at..]; dict is where the dictionary starts (the chunk's matches
// reach back to it at most, and no farther than dictSize). The caller has
// checked that the output has the room. Ok when the chunk decoded and used
// its coded bytes exactly.
XzResult LzmaDecodeChunk(LzmaState& s, const uint8_t* in, size_t packed, uint8_t* dict, size_t at,
                         size_t unpacked, uint32_t dictSize);

// The LZMA2 data of one block, at in with `avail` bytes of it (the input
// left, or the block's stated compressed size when that is less; stated
// says which), decoded at out[pos..size). pos advances; used receives the
// bytes the data took, through its end marker.
XzResult Lzma2DecodeBlock(LzmaState& s, const uint8_t* in, size_t avail, bool stated, uint8_t* out, size_t size,
                          size_t& pos, uint32_t dictSize, size_t& used);

// CRC-64 as .xz checks use it (reflected, polynomial 0xC96C5795D7870F42,
// initial and final xor all ones), continued over more bytes as
// DebugLinkCrcUpdate continues its CRC-32.
uint64_t XzCrc64Update(uint64_t crc, const uint8_t* data, size_t size);
// The SHA-256 digest of size bytes.
void XzSha256(const uint8_t* data, size_t size, uint8_t digest[32]);

// A variable-length number: 7 bits a byte, lowest first, at most 9 bytes,
// no needless zero byte at its end. False with why set when it is refused;
// a number past the reader's end is refused with `past`.
bool XzReadNumber(ByteReader& r, uint64_t& v, XzResult past, XzResult& why);

// The check kinds: the size of each kind's field, and whether this decoder
// knows it.
inline constexpr unsigned XzCheckNone = 0, XzCheckCrc32 = 1, XzCheckCrc64 = 4, XzCheckSha256 = 10;
inline unsigned XzCheckSize(unsigned kind)
{
    static const uint8_t Sizes[16] = {0, 4, 4, 4, 8, 8, 8, 16, 16, 16, 32, 32, 32, 64, 64, 64};
    return Sizes[kind & 15];
}
inline bool XzCheckKnown(unsigned kind)
{
    return kind == XzCheckNone || kind == XzCheckCrc32 || kind == XzCheckCrc64 || kind == XzCheckSha256;
}

// The stream header's and footer's magic bytes and stream flags.
inline constexpr uint8_t XzHeaderMagic[6] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
inline constexpr size_t XzHeaderSize = 12;
// Reads the stream flags at p (two bytes, then their CRC-32); kind receives
// the check kind.
XzResult XzReadStreamHeader(const uint8_t* p, unsigned& kind);

// What the blocks of a stream add up to, and what its index must list:
// their number, their sizes and a CRC-64 over the records in order, so that
// the index is held to its blocks without a list of them.
struct XzRecords {
    uint64_t count;
    uint64_t padded;  // the blocks' sizes, each padded to four bytes
    uint64_t uncompressed;
    uint64_t hash;
    bool tooLarge;  // padded or uncompressed passed 2^63
};
// Adds a block's record.
void XzAddRecord(XzRecords& r, uint64_t unpadded, uint64_t uncompressed);
// Reads an index at r (after its indicator byte, which the reader is past)
// into records; Ok when its padding and CRC-32 hold. start is where the
// index began, for its CRC.
XzResult XzReadIndex(ByteReader& r, size_t start, XzRecords& records);

// Decodes the block at r (at its header's first byte, not 0) in a stream
// of check kind `kind` into out[pos..size): r steps over it, pos advances
// and the block's record is added to records.
XzResult XzDecodeBlock(LzmaState& s, ByteReader& r, unsigned kind, uint8_t* out, size_t size, size_t& pos,
                       XzRecords& records);

// Reads the footer at p (12 bytes); backward receives the index size it
// gives, flags its stream flags.
XzResult XzReadFooter(const uint8_t* p, uint64_t& backward, uint16_t& flags);
