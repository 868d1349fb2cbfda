#include "lineinfo/dwarfcodes.h"
#include "lineinfo/units.h"

// Abbreviation codes are small consecutive numbers in practice; codes below
// this bound are indexed, others are found by scanning.
static constexpr uint64_t kIndexedCodes = 1024;

struct AbbrevIndex {
    const uint8_t* section;
    size_t size;
    uint64_t table;
    uint32_t at[kIndexedCodes];  // offset of the declaration + 1; 0 when absent
};

static AbbrevIndex g_index;

// Steps over one declaration's list of (attribute, form) pairs; false on bad data.
static bool SkipAttrList(ByteReader& r) {
    for (;;) {
        uint64_t name = ReadUleb(r);
        uint64_t form = ReadUleb(r);
        if (r.bad) return false;
        if (form == dw::kFormImplicitConst) ReadSleb(r);
        if (name == 0 && form == 0) return !r.bad;
    }
}

static bool ReadDecl(ByteReader& r, Abbrev& out) {
    out.tag = ReadUleb(r);
    out.has_children = ReadU8(r) != 0;
    out.attrs = r.pos;
    return !r.bad;
}

static bool ScanAbbrev(const Unit& u, uint64_t code, Abbrev& out) {
    ByteReader r = ReaderAt(u.image->abbrev, u.abbrev_offset);
    while (!AtEnd(r)) {
        uint64_t c = ReadUleb(r);
        if (c == 0 || !ReadDecl(r, out)) return false;
        if (c == code) return true;
        if (!SkipAttrList(r)) return false;
    }
    return false;
}

static bool IndexMatches(const Unit& u) {
    return g_index.section == u.image->abbrev.data && g_index.size == u.image->abbrev.size &&
           g_index.table == u.abbrev_offset;
}

void ForgetAbbrevIndex() { g_index.section = nullptr; }

void IndexAbbrevs(const Unit& u) {
    if (IndexMatches(u)) return;
    g_index.section = nullptr;
    for (uint32_t& a : g_index.at) a = 0;
    ByteReader r = ReaderAt(u.image->abbrev, u.abbrev_offset);
    while (!AtEnd(r)) {
        uint64_t c = ReadUleb(r);
        size_t at = r.pos;
        Abbrev a{};
        if (c == 0 || !ReadDecl(r, a) || !SkipAttrList(r)) break;
        if (c < kIndexedCodes && at < 0xffffffffu && g_index.at[c] == 0)
            g_index.at[c] = static_cast<uint32_t>(at + 1);
    }
    g_index.section = u.image->abbrev.data;
    g_index.size = u.image->abbrev.size;
    g_index.table = u.abbrev_offset;
}

bool FindAbbrev(const Unit& u, uint64_t code, Abbrev& out) {
    if (code == 0) return false;
    if (IndexMatches(u) && code < kIndexedCodes) {
        uint32_t at = g_index.at[code];
        if (at == 0) return false;
        ByteReader r = ReaderAt(u.image->abbrev, at - 1);
        return ReadDecl(r, out);
    }
    return ScanAbbrev(u, code, out);
}

AttrCursor StartAttrs(const Unit& u, const Abbrev& a, ByteReader& data) {
    AttrCursor c{ReaderAt(u.image->abbrev, a.attrs), &data, u.shape, false};
    return c;
}

bool NextAttr(AttrCursor& c, uint64_t& name, AttrValue& value) {
    if (c.failed) return false;
    name = ReadUleb(c.list);
    uint64_t form = ReadUleb(c.list);
    int64_t implicit = 0;
    if (form == dw::kFormImplicitConst) implicit = ReadSleb(c.list);
    if (c.list.bad) {
        c.failed = true;
        return false;
    }
    if (name == 0 && form == 0) return false;
    if (!ReadForm(*c.data, form, implicit, c.shape, value)) {
        c.failed = true;
        return false;
    }
    return true;
}
