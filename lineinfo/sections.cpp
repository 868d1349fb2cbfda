#include "lineinfo/sections.h"

static bool NameIs(const char* name, size_t n, const char* want) {
    size_t i = 0;
    for (; i < n && want[i] != 0; ++i)
        if (name[i] != want[i]) return false;
    return i == n && want[i] == 0;
}

void PlaceSection(DebugImage& d, const char* name, size_t n, ByteSpan data) {
    struct Slot {
        const char* name;
        ByteSpan DebugImage::*span;
    };
    static const Slot kSlots[] = {
        {".debug_line", &DebugImage::line},
        {".debug_line_str", &DebugImage::line_str},
        {".debug_info", &DebugImage::info},
        {".debug_abbrev", &DebugImage::abbrev},
        {".debug_str", &DebugImage::str},
        {".debug_str_offsets", &DebugImage::str_offsets},
        {".debug_addr", &DebugImage::addr},
        {".debug_rnglists", &DebugImage::rnglists},
        {".debug_ranges", &DebugImage::ranges},
        {".debug_aranges", &DebugImage::aranges},
        {".gnu_debuglink", &DebugImage::debuglink},
    };
    for (const Slot& s : kSlots) {
        if (NameIs(name, n, s.name)) {
            d.*s.span = data;
            return;
        }
    }
}
