#pragma once
#include <cstddef>
#include <cstdint>

// Why frames were refused, one reason for each check, so that a caller that
// cares (the tests, the fuzz target) can tell which one refused them; Ok
// when they decoded. Any other value means the input is unusable. Reasons
// marked "stricter" are rules this decoder keeps and some others do not
// (ZstdStricterRule).
enum class ZstdResult : uint8_t {
    Ok,
    NoInput,      // no bytes, or no buffer for an output of some bytes
    InputEnded,   // a frame, a block or a field runs past the input
    BadMagic,     // neither a frame nor a skippable frame
    ReservedBit,  // the frame header's reserved bit
    WindowTooLarge,
    NeedsDictionary,
    ContentTooLarge,      // a content size larger than the output left
    ContentSizeAllOnes,   // stricter: a content size of 2^64 - 1, which some read as "not given"
    ReservedBlock,        // a block of type 3
    BlockTooLarge,        // a compressed block above the largest block size
    BlockAboveWindow,     // stricter: a compressed block above a window smaller than that
    PlainBlockTooLarge,   // stricter: a raw or repeated-byte block above the block maximum
    OutputFull,           // more bytes than the output holds
    BlockOutputTooLarge,  // a block that makes more bytes than a block may
    ContentSizeMismatch,  // a frame that made other than its content size
    Checksum,             // the frame's checksum is not its content's
    OutputShort,          // fewer bytes than the output holds
    // The literals section.
    LiteralsTooLarge,   // more literals than a block may make
    LiteralsPastBlock,  // literals, or their coded streams, past their block
    NoTreeToRepeat,     // literals coded with the previous tree before any tree
    WeightsPastSection,
    TooManyWeights,        // more than 255 weights
    WeightTooLarge,        // a weight above the longest code
    NoWeights,             // weights that give no code
    TreeTooDeep,           // codes longer than 11 bits
    WeightsIncomplete,     // weights whose complement to a power of two is none
    NoPairOfLongest,       // fewer than two codes of the longest length
    StreamMarker,          // a coded stream empty or without its end marker
    StreamNotExact,        // a coded stream not used exactly
    JumpTablePastSection,  // four streams whose sizes run past their section
    FourStreamsTooFew,     // fewer literals than the four streams' first three quarters
    FourStreamsNotExact,   // stricter: four streams not each marked and used exactly
    // Table descriptions (sequence codes and Huffman weights).
    DescriptionPastSection,
    AccuracyTooHigh,
    TooManySymbols,  // counts for symbols past the alphabet's largest
    CountsOverflow,  // counts above the table's size
    // The sequences section.
    SequencesPastBlock,      // its count or code modes past the block
    NoSequencesLong,         // stricter: a count of none in two or three bytes, or bytes after it
    ReservedModes,           // stricter: reserved bits of the code modes
    SymbolTooLarge,          // a repeated code symbol above its largest
    NoTableToRepeat,         // the repeat mode before any table
    LiteralsOverrun,         // a sequence of more literals than are left
    OffsetZero,              // stricter: the latest offset less one, when it is 1
    OffsetTooFar,            // a match before the frame's start
    SequenceStreamOverrun,   // stricter: a sequence that failed after its stream was read past its start
    SequenceStreamNotExact,  // stricter: the sequence stream not used exactly
};

// Whether r refuses by a rule this decoder keeps and some others leave
// unchecked.
bool ZstdStricterRule(ZstdResult r);

// Decodes one or more complete Zstandard frames (skippable frames passed over) into out.
// Ok only when exactly outSize bytes were produced and the input was used up.
// Frames follow one another in out; a frame's matches reach back only into its
// own output. Frames that need a dictionary are refused. out may be null when
// outSize is 0. No heap: the decoder's tables and literal buffer are static,
// so calls must not overlap.
ZstdResult ZstdDecode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);
