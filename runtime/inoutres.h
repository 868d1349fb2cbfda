#pragma once
#include <cstdint>

// Pending I/O result; 0 means none. Channel operations write it, IOCheck
// reads and clears it. The channel layer (textio/) reaches up to this one
// header of the run-time because a channel records its failures here and
// nowhere else, which is what lets the first failing operation's code be
// the one reported.
extern uint16_t InOutRes;
