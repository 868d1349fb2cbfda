/*
 * Resolves an attribute value, by its form, to text, an address or an info-section offset. Direct
 * values are used as they stand, while indexed forms go through TableEntry, which starts at the
 * unit's own base in a table. Other forms give null or false.
 */
#include "lineinfo/dwarfcodes.h"
#include "lineinfo/units.h"

using namespace dw;

// Entry `index` of a table of `width`-byte values starting at `base`.
static bool TableEntry(ByteSpan table, uint64_t base, uint64_t index, unsigned width,
                       uint64_t& out) {
    // Dividing, rather than multiplying index by width, keeps a huge index from wrapping the
    // product below.
    if (index > (table.size / width)) return false;
    ByteReader r = ReaderAt(table, base);
    Skip(r, index * width);
    out = ReadUN(r, width);
    return !r.bad;
}

const char* FormText(const Unit& u, const AttrValue& v, size_t& len) {
    len = 0;
    const DebugImage& d = *u.image;
    if (v.form == kFormString) {
        len = v.len;
        return reinterpret_cast<const char*>(v.bytes);
    }
    if (v.form == kFormStrp) return StringAt(d.str, v.u, len);
    if (v.form == kFormLineStrp) return StringAt(d.line_str, v.u, len);
    if (IsStrxForm(v.form)) {
        uint64_t off = 0;
        if (!TableEntry(d.str_offsets, u.str_offsets_base, v.u, u.shape.offset_size, off))
            return nullptr;
        return StringAt(d.str, off, len);
    }
    return nullptr;
}

bool FormAddress(const Unit& u, const AttrValue& v, uint64_t& addr) {
    if (v.form == kFormAddr) {
        addr = v.u;
        return true;
    }
    if (IsAddrxForm(v.form))
        return TableEntry(u.image->addr, u.addr_base, v.u, u.shape.addr_size, addr);
    return false;
}

bool FormReference(const Unit& u, const AttrValue& v, uint64_t& offset) {
    if (IsUnitRefForm(v.form)) {
        offset = u.offset + v.u;
        // The first comparison catches a sum that wrapped past 64 bits.
        return offset >= u.offset && offset < u.end;
    }
    if (v.form == kFormRefAddr) {
        offset = v.u;
        return offset < u.image->info.size;
    }
    return false;
}

bool IsDiscardedStart(uint64_t start, uint8_t addr_size) {
    // Eight bytes are handled apart because shifting by 64 is undefined. With addr_size 4, ones is
    // 0xFFFFFFFF, so 0, 0xFFFFFFFF and 0xFFFFFFFE count as discarded.
    uint64_t ones = addr_size >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * addr_size)) - 1;
    return start == 0 || start == ones || start == ones - 1;
}
