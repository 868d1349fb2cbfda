#pragma once
#include <cstddef>
#include <cstdint>

#include "lineinfo/image/image.h"

// Whether an image holds line information, and the debug link a stripped
// program carries: the name of its debug file and that file's checksum
// (debuglink.cpp).

// .debug_line present and non-empty, or present compressed.
bool HasLineInfo(const DebugImage& d);

// The CRC-32 used by .gnu_debuglink (reflected, polynomial 0xEDB88320,
// initial and final xor 0xFFFFFFFF).
uint32_t DebugLinkCrc(const uint8_t* data, size_t size);
// Continues a CRC over more bytes: DebugLinkCrcUpdate(DebugLinkCrc(a), b) is
// the CRC of a followed by b. Lets a caller checksum a file piece by piece.
uint32_t DebugLinkCrcUpdate(uint32_t crc, const uint8_t* data, size_t size);
// .gnu_debuglink: zero-ended file name, padding to 4, then the 4-byte
// little-endian CRC. False when absent or malformed.
bool DebugLinkTarget(const DebugImage& d, const char*& name, size_t& namelen, uint32_t& crc);
