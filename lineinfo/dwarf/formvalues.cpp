/*
 * Turns a value stored by ReadForm into the text, address or entry it stands for. Direct forms are
 * used as they are, while indexed ones go through TableEntry, starting at the unit's base in the
 * table. References become .debug_info offsets, checked against the unit or section that must hold
 * them.
 */
#include "lineinfo/dwarf/formvalues.h"
#include "lineinfo/dwarf/dwarfcodes.h"
#include "lineinfo/dwarf/unitheader.h"

using namespace dw;

// Entry `index` of a table of `width`-byte values starting at `base`.
static bool TableEntry(ByteSpan table, uint64_t base, uint64_t index, unsigned width, uint64_t& out)
{
    // Keeps index * width from wrapping; the exact limit is left to the read. In a 16-byte table
    // of 8-byte values with base 0, index 2 passes here but ReadUN fails at byte 16.
    if (index > (table.size / width))
        return false;
    ByteReader r = ReaderAt(table, base);
    Skip(r, index * width);
    out = ReadUN(r, width);
    return !r.bad;
}

const char* FormText(const Unit& u, const AttrValue& v, size_t& len)
{
    len = 0;
    const DebugImage& d = *u.image;
    if (v.form == FormString) {
        len = v.len;
        return reinterpret_cast<const char*>(v.bytes);
    }
    if (v.form == FormStrp)
        return StringAt(d.str, v.u, len);
    if (v.form == FormLineStrp)
        return StringAt(d.lineStr, v.u, len);
    if (v.form == FormGnuStrpAlt || v.form == FormStrpSup)
        return d.alt != nullptr ? StringAt(d.alt->str, v.u, len) : nullptr;
    if (IsStrxForm(v.form)) {
        uint64_t off = 0;
        // Two steps: the index selects an offset, and the offset selects the text.
        if (!TableEntry(d.strOffsets, u.strOffsetsBase, v.u, u.shape.offsetSize, off))
            return nullptr;
        return StringAt(d.str, off, len);
    }
    return nullptr;
}

bool FormAddress(const Unit& u, const AttrValue& v, uint64_t& addr)
{
    if (v.form == FormAddr) {
        addr = v.u;
        return true;
    }
    if (IsAddrxForm(v.form))
        return TableEntry(u.image->addr, u.addrBase, v.u, u.shape.addrSize, addr);
    return false;
}

bool FormReference(const Unit& u, const AttrValue& v, uint64_t& offset)
{
    if (IsUnitRefForm(v.form)) {
        offset = u.offset + v.u;
        // The first test catches a sum that wrapped around, the second a reference past the unit.
        return offset >= u.offset && offset < u.end;
    }
    if (v.form == FormRefAddr) {
        offset = v.u;
        return offset < u.image->info.size;
    }
    return false;
}

bool FormEntry(const Unit& u, const AttrValue& v, EntryRef& out)
{
    // Set before any check, so on failure out may hold a null image or an offset out of range.
    out.image = u.image;
    if (v.form == FormGnuRefAlt || v.form == FormRefSup4 || v.form == FormRefSup8) {
        // An offset in the .debug_info of the file the entries were moved to.
        out.image = u.image->alt;
        out.offset = v.u;
        return out.image != nullptr && out.offset < out.image->info.size;
    }
    return FormReference(u, v, out.offset);
}

bool IsDiscardedStart(uint64_t start, uint8_t addrSize)
{
    // Eight bytes need their own case, since shifting a 64-bit value by 64 is undefined. For 4
    // bytes this gives 0xFFFFFFFF.
    uint64_t ones = addrSize >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * addrSize)) - 1;
    return start == 0 || start == ones || start == ones - 1;
}
