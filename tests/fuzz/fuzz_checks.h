#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lineinfo/decode/xz.h"
#include "lineinfo/decode/zstd.h"

// The checks behind the fuzz targets, callable on their own so that the unit
// tests can replay the seed corpora and every past finding through them.

// The first byte chooses the refill size (1..256), the rest is the content
// of the input. True when the channel's four values and code agree with a
// plain restatement of the token rules.
bool ReadAgreesWithRules(const uint8_t* data, size_t size);

// The bytes as an executable image: both container readers, then line
// look-ups for a handful of addresses. False when an answer breaks its
// contract; a read outside the bytes or a fault shows as a crash instead.
bool LineInfoProbeHolds(const uint8_t* data, size_t size);

// The bytes as Zstandard frames: the decoder stays within its buffers, and
// what it accepts (accepted, out: what it made) decodes the same into a
// buffer of exactly that size and is refused with one byte more or less;
// why receives its verdict on the bytes.
bool ZstdDecodeHolds(const uint8_t* data, size_t size, std::vector<uint8_t>& out, bool& accepted,
                     ZstdResult& why);

// A stated size (4 bytes, little-endian) and a zlib stream: the decoder
// stays inside its buffer, and a stream it decodes ends with the checksum of
// its bytes, decodes the same again and to no other size.
bool InflateHolds(const uint8_t* data, size_t size);

// The bytes as .xz streams: the decoder stays within its buffers, and what
// it accepts (accepted, out: what it made) has that decoded size by its
// indexes, decodes the same into a buffer of exactly that size and is
// refused with one byte more or less; why receives its verdict.
bool XzDecodeHolds(const uint8_t* data, size_t size, std::vector<uint8_t>& out, bool& accepted, XzResult& why);
