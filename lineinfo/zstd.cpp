#include "lineinfo/zstd.h"

// Not decoded yet: such sections stay unusable.
bool ZstdDecode(const uint8_t*, size_t, uint8_t*, size_t)
{
    return false;
}
