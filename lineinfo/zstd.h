#pragma once
#include <cstddef>
#include <cstdint>

// Decodes one or more complete Zstandard frames (skippable frames passed over) into out.
// True only when exactly outSize bytes were produced and the input was used up.
// Frames follow one another in out; a frame's matches reach back only into its
// own output. Frames that need a dictionary are refused. No heap: the decoder's
// tables and literal buffer are static, so calls must not overlap.
bool ZstdDecode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);

// How many finite-state tables this process has built, for the tests: a
// block in the predefined modes builds none once one has built them.
uint32_t ZstdTableBuilds();
