#pragma once
#include <cstdint>

// How often this process has done the line-information reader's costly
// work. The tests read these counts to show that work done once is not done
// again; nothing else reads them. Each is kept by the file that does the
// work, which declares nothing else about it.

// Debug files checksummed in full (debugfile.cpp).
uint32_t DebugFileChecksums();
// Abbreviation tables indexed (abbrev.cpp).
uint64_t AbbrevIndexBuilds();
// Unit and line-program headers read: the walks over .debug_info and
// .debug_line read one per unit, so this counts their steps (budget.cpp).
uint64_t HeadersRead();
// Passes that decoded compressed sections (unpack.cpp).
uint32_t SectionDecodings();
// Embedded symbol tables (.gnu_debugdata) decoded (embedded.cpp).
uint32_t EmbeddedDecodings();
// zlib Huffman decoding tables built: a fixed block builds none once the
// first has built the fixed codes (inflatetables.cpp).
uint32_t ZlibTableBuilds();
// Zstandard finite-state tables built: a block in the predefined modes
// builds none once one has built them (zstdentropy.cpp).
uint32_t ZstdTableBuilds();
// LZMA2 chunks decoded: XzDecodedSize reads an index and decodes none
// (xzlzma2.cpp).
uint64_t XzChunksDecoded();
