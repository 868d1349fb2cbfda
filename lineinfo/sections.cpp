/*
 * Sorts debug sections by name into the spans of a DebugImage, and turns those spans into file
 * offsets and back. LayoutOf and ImageAt walk the same kSpans order, so a layout taken against one
 * mapping of a file can be rebuilt against another. The bytes stay where they are; only pointers
 * and sizes change hands.
 */
#include "lineinfo/sections.h"

// Both strings must end together, so a prefix does not match: ".debug_line" (n = 11) against
// ".debug_line_str" stops at i = 11, where want still holds '_'.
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
        {".gnu_debuglink", &DebugImage::debuglink},
        {".note.gnu.build-id", &DebugImage::build_id},  // the whole note until ElfDebugImage reads it
    };
    for (const Slot& s : kSlots) {
        if (NameIs(name, n, s.name)) {
            // A second section of the same name replaces the first.
            d.*s.span = data;
            return;
        }
    }
}

// Every span of DebugImage, in one list for the layout routines.
static ByteSpan DebugImage::* const kSpans[] = {
    &DebugImage::line,  &DebugImage::line_str, &DebugImage::info,     &DebugImage::abbrev,
    &DebugImage::str,   &DebugImage::str_offsets, &DebugImage::addr,  &DebugImage::rnglists,
    &DebugImage::ranges, &DebugImage::debuglink, &DebugImage::build_id,
};
static_assert(sizeof kSpans / sizeof kSpans[0] == kImageSpans);
// The one uint64_t is anchor; a span added to the struct alone changes its size and stops the
// build.
static_assert(sizeof(DebugImage) == kImageSpans * sizeof(ByteSpan) + sizeof(uint64_t),
              "a span of DebugImage is missing from kSpans");

ImageLayout LayoutOf(const DebugImage& d, const uint8_t* file) {
    ImageLayout l{};
    for (int i = 0; i < kImageSpans; ++i) {
        const ByteSpan& s = d.*kSpans[i];
        // An absent section keeps offset 0 and size 0, and no difference is taken from a null
        // pointer.
        if (s.data == nullptr || s.size == 0) continue;
        l.offset[i] = static_cast<uint64_t>(s.data - file);
        l.size[i] = s.size;
    }
    l.anchor = d.anchor;
    return l;
}

// Size 0 marks an absent slot, which stays a null span.
DebugImage ImageAt(const ImageLayout& l, const uint8_t* file) {
    DebugImage d{};
    for (int i = 0; i < kImageSpans; ++i)
        if (l.size[i] != 0) d.*kSpans[i] = ByteSpan{file + l.offset[i], static_cast<size_t>(l.size[i])};
    d.anchor = l.anchor;
    return d;
}
