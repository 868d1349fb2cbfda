#pragma once
// Small .xz streams made by hand for the xz decoder's tests: an LZMA coder
// of chosen literals and matches (no search for matches: the test says what
// each step is), LZMA2 chunks around it, and the container's records with
// their CRCs.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "lineinfo/decode/xz.h"

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts);

// One step of LZMA data: a literal byte, a match at a distance (1 the byte
// before) of a length, a repeat of the latest distance, a one-byte repeat of
// it, or the end-of-data marker.
struct LzmaStep {
    enum Kind { Literal, Match, Rep0, ShortRep, EndMarker } kind;
    uint32_t distance;  // Match; the byte for Literal
    uint32_t length;    // Match and Rep0: 2..273
};
LzmaStep Lit(uint8_t b);
LzmaStep Match(uint32_t distance, uint32_t length);
LzmaStep Rep0(uint32_t length);
LzmaStep ShortRep();
LzmaStep End();

// The coded bytes of steps with lc 3, lp 0 and pb 2 from a fresh model
// after the bytes `before` (the dictionary so far, for the literal and
// match contexts); `made` receives the bytes the steps make (matches that
// reach before the dictionary make zeros).
Bytes LzmaCode(const std::vector<LzmaStep>& steps, Bytes& made, const Bytes& before = {});

// An LZMA chunk: control byte 0x80 | reset << 5, the sizes and, for resets
// 2 and 3, the properties byte.
Bytes LzmaChunk(unsigned reset, size_t unpacked, const Bytes& coded, uint8_t props = 0x5D);
// An uncompressed chunk, with or without a dictionary reset.
Bytes PlainChunk(bool reset, const Bytes& data);

// A block header: flags (number of filters less one, and other bits
// wanted), the sizes when given (-1 for none), the filter flags, padding,
// and its CRC-32 (which fix: false makes wrong).
Bytes BlockHeader(const Bytes& filters, int64_t compressed = -1, int64_t uncompressed = -1, uint8_t flags = 0,
                  size_t padding = 0, bool goodCrc = true);
// The filter flags of LZMA2 with a dictionary size code.
Bytes Lzma2Filter(uint8_t dict = 0);

// A block: header, data, padding and the check of `plain` (kind 0 or 1).
struct XzBlockParts {
    Bytes header;
    Bytes data;  // the LZMA2 chunks and their end byte
    Bytes plain;
};
Bytes BlockBytes(const XzBlockParts& b, unsigned check);
// The records of blocks as the index lists them.
Bytes IndexOf(const std::vector<XzBlockParts>& blocks, unsigned check);
Bytes StreamHeader(unsigned check);
Bytes StreamFooter(size_t indexSize, unsigned check);
// A whole stream of blocks with check kind 0 or 1.
Bytes StreamOf(const std::vector<XzBlockParts>& blocks, unsigned check = 1);
// A block of LZMA2 data with a plain header.
XzBlockParts Lzma2Block(const Bytes& chunks, const Bytes& plain, uint8_t dict = 0);

uint32_t Crc32(const Bytes& b);
void PutLe32(Bytes& b, size_t at, uint32_t v);

// Decodes in into a buffer of exactly size bytes, so that a write past it is
// a write past the allocation; the bytes made in out when given.
XzResult XzDecoding(const Bytes& in, size_t size, Bytes* out = nullptr);
