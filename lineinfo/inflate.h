#pragma once
#include <cstddef>
#include <cstdint>

// Decodes one zlib stream (RFC 1950) of DEFLATE data (RFC 1951) into out.
// True only when the whole of in is the stream: a valid header without a
// preset dictionary, blocks that decode to exactly outSize bytes and end
// with the final one, then the Adler-32 of those bytes. Writes only inside
// out, whose bytes are unspecified after a failure. No heap, no OS calls,
// about 15 KiB of stack for the decoding tables.
bool ZlibDecode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);

// The same for a stream that zero bytes may follow, as in a section padded
// to its container's file alignment.
bool ZlibDecodePadded(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);

// The Adler-32 of data continued from adler (1 to start a new one).
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size);

// How many Huffman decoding tables this process has built, for the tests:
// a fixed block builds none once the first has built the fixed codes.
uint32_t ZlibTableBuilds();
