#pragma once
#include <cstddef>
#include <cstdint>

// Why a stream was refused, one reason for each check, so that a caller
// that cares (the tests, the fuzz target) can tell which one refused it;
// Ok when it decoded. Any other value means the stream is unusable.
enum class ZlibResult : uint8_t {
    Ok,
    NoInput,           // no bytes, or fewer than the smallest stream
    NoOutput,          // no buffer for an output of some bytes
    NotDeflate,        // a method other than DEFLATE, or a window above 32 KiB
    HeaderCheck,       // the header's check bits are wrong
    PresetDictionary,  // the stream needs a dictionary
    InputEnded,        // the DEFLATE data runs past the input
    ReservedBlock,     // a block of type 3
    StoredComplement,  // a stored block's length and its complement disagree
    StoredPastInput,   // a stored block longer than the input left
    TooManyCodes,      // a dynamic block of more than 286 or 30 codes
    CodeLengthCode,    // code lengths of the code-length code that make no complete code
    RepeatFirst,       // a repeat of the previous length before any length
    RepeatPastEnd,     // a repeat past the last length the block declares
    NoEndCode,         // a literal/length code without the end-of-block code
    LiteralLengths,    // literal/length lengths that make no code the decoder accepts
    DistanceLengths,   // the same for the distance code
    LiteralSymbol,     // a literal/length code of no symbol, or of symbol 286 or 287
    DistanceSymbol,    // a distance code of no symbol, or of symbol 30 or 31
    DistanceTooFar,    // a match from before the start of the output
    OutputFull,        // more bytes than the output holds
    OutputShort,       // fewer bytes than the output holds
    NoChecksum,        // the stream ends before its Adler-32
    Checksum,          // the Adler-32 is not the one of the bytes
    TrailingBytes,     // bytes after the stream (other than zeros, when padded)
};

// Decodes one zlib stream (RFC 1950) of DEFLATE data (RFC 1951) into out.
// Ok only when the whole of in is the stream: a valid header without a
// preset dictionary, blocks that decode to exactly outSize bytes and end
// with the final one, then the Adler-32 of those bytes. Writes only inside
// out (which may be null when outSize is 0), whose bytes are unspecified
// after a refusal. No heap, no OS calls, about 15 KiB of stack for the
// decoding tables.
ZlibResult ZlibDecode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);

// The same for a stream that zero bytes may follow, as in a section padded
// to its container's file alignment.
ZlibResult ZlibDecodePadded(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);

// The Adler-32 of data continued from adler (1 to start a new one).
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size);
