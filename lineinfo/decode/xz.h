#pragma once
#include <cstddef>
#include <cstdint>

#include "lineinfo/bytes/span.h"

// Why .xz streams were refused, one reason for each check, so that a caller
// that cares (the tests, the fuzz target) can tell which one refused them;
// Ok when they decoded. Reasons marked "stricter" are rules this decoder
// keeps and some others do not (XzStricterRule).
enum class XzResult : uint8_t {
    Ok,
    NoInput,     // no bytes, or no buffer for an output of some bytes
    InputEnded,  // a header, a block, an index or a footer runs past the input
    // The stream header and footer, and what lies between streams.
    BadMagic,          // neither a stream header nor stream padding where one must start
    HeaderCrc,         // the stream flags' CRC-32 in the header
    ReservedFlags,     // reserved bits of the stream flags
    UnsupportedCheck,  // a check kind the format reserves (none, CRC-32, CRC-64 and SHA-256 are known)
    FooterMagic,       // the footer does not end in its magic bytes
    FooterCrc,         // the CRC-32 of the footer's fields
    FooterFlags,       // the footer's stream flags differ from the header's
    BackwardSize,      // the footer's index size is not the index's
    PaddingSize,       // stream padding not a multiple of four bytes
    // A block header.
    BlockHeaderCrc,      // the CRC-32 of the block header
    BlockFlags,          // reserved bits of the block flags
    BadNumber,           // a variable-length number of more than 9 bytes, or with a needless zero byte
    BlockHeaderOverrun,  // the header's fields run past its size
    UnsupportedFilter,   // a filter other than LZMA2 (the branch converters, delta, ...)
    FilterChain,         // LZMA2 more than once in the filter chain
    FilterProperties,    // LZMA2's properties not one byte
    HeaderPadding,       // a non-zero byte in the block header's padding
    BadDictionary,       // a dictionary size code above 40
    DictionaryTooLarge,  // a dictionary above XzDictionaryLimit
    ZeroCompressedSize,  // a block header that gives a compressed size of 0
    // LZMA2 chunks.
    BadControl,            // a chunk control byte of 3 to 0x7F
    NeedsDictionaryReset,  // the first chunk does not reset the dictionary
    NeedsProperties,       // an LZMA chunk with no properties after a dictionary reset
    BadProperties,         // LZMA properties byte of 225 or above
    LiteralBitsTooMany,    // lc + lp above 4
    ChunkPastBlock,        // a chunk past the input or past the block's stated compressed size
    OutputFull,            // more bytes than the output holds
    // The LZMA data of a chunk.
    RangeStart,                // the range coder's first byte is not 0
    DistanceTooFar,            // a match before the dictionary's start (what its block has written)
    DistanceBeyondDictionary,  // stricter: a match farther back than the stated dictionary size
    EndMarker,                 // an end-of-data marker, which LZMA2 chunks do not carry
    MatchPastChunk,            // a match longer than its chunk's bytes left
    ChunkNotExact,             // the chunk's coded bytes not used exactly, or its range coder not ended at 0
    // The end of a block.
    CompressedSize,    // the block's data is not the size its header gives
    UncompressedSize,  // the block made other than the size its header gives
    BlockPadding,      // a non-zero byte in the block's padding
    Check,             // the block's CRC-32, CRC-64 or SHA-256 is not its content's
    // The index.
    IndexCount,      // the index lists other than the stream's blocks
    IndexRecord,     // a record's sizes differ from its block's
    IndexPadding,    // a non-zero byte in the index's padding
    IndexCrc,        // the CRC-32 of the index
    IndexPastStart,  // the index's blocks reach before the input's start
    SizeTooLarge,    // the blocks' sizes added up pass 2^63
    // The output as a whole.
    OutputShort,  // fewer bytes than the output holds
};

// The largest dictionary a block may ask for: 64 MiB, the largest the
// compressor's presets use. The decoder needs no room of its own for the
// dictionary (the output is the dictionary); the bound keeps to streams a
// reader of debug data can meet.
inline constexpr uint32_t XzDictionaryLimit = 64u << 20;

// Whether r refuses by a rule this decoder keeps and some others leave
// unchecked.
bool XzStricterRule(XzResult r);

// The decoded size of one or more .xz streams (with stream padding between
// and after them), read from their indexes and footers alone: a caller sizes
// its output with it before XzDecode. Only the footers, indexes and stream
// headers are checked; an index that disagrees with its blocks is refused by
// XzDecode.
XzResult XzDecodedSize(ByteSpan stream, uint64_t& size);

// Decodes one or more complete .xz streams into out. Ok only when exactly
// size bytes were produced and the input was used up, every check held and
// every index matched its blocks. Blocks follow one another in out; each is
// its own LZMA2 dictionary, whose matches reach back only into the bytes its
// block wrote. Filters: LZMA2 alone. Checks: CRC-32, CRC-64 and SHA-256 are
// verified. out may be null when size is 0. No heap: the probability model
// is static, so calls must not overlap.
XzResult XzDecode(ByteSpan stream, uint8_t* out, size_t size);

// XzDecode without the demand that out be filled: made receives the bytes
// the streams gave (so far, when refused).
XzResult XzDecodeSome(ByteSpan stream, uint8_t* out, size_t size, size_t& made);
