#pragma once
#include <cstddef>
#include <cstdint>

// Decodes zstd frames (RFC 8878) into out. True only when in is complete
// frames that decode to exactly outSize bytes.
bool ZstdDecode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);
