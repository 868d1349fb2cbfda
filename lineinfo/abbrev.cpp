#include "lineinfo/budget.h"
#include "lineinfo/dwarfcodes.h"
#include "lineinfo/units.h"

namespace {

// The index of one abbreviation table: codes below kDirectCodes (compilers
// number their declarations 1, 2, 3, ...) sit in a direct array, any other
// code in a small hash table with a bounded probe sequence, so neither a
// lookup nor an insertion takes more than kMaxProbes steps whatever the
// codes are. A code that finds no free slot is left out and reads as
// absent. Slots carry the number of the index they were written for, so a
// new index starts without clearing.
constexpr uint64_t kDirectCodes = 1024;
constexpr uint32_t kHashSlots = 4096;  // a power of two
constexpr uint32_t kMaxProbes = 16;
// A table whose code is not among its first declarations is indexed.
constexpr int kShortScan = 16;

struct DirectSlot {
    uint32_t generation;
    uint32_t at;  // offset of the declaration's tag in .debug_abbrev
    uint32_t values_size;  // Abbrev::values_size + 1 for the index's shape; 0 until reckoned
};

struct HashSlot {
    uint64_t code;
    uint32_t generation;
    uint32_t at;
    uint32_t values_size;
};

// An index is kept for later lookups with a copy of the table bytes it was
// built from, when they are few: a later lookup trusts it only once the
// bytes at the same place are found to be the same.
constexpr size_t kKeptBytes = 4096;

struct AbbrevIndex {
    const uint8_t* section;
    size_t size;
    uint64_t table;
    bool trusted;       // built or compared in this lookup
    size_t kept_len;    // 0: not kept for later lookups
    uint8_t kept[kKeptBytes];
    UnitShape shape;  // of the unit the values' sizes were reckoned for
    uint32_t generation;
    DirectSlot direct[kDirectCodes];
    HashSlot hashed[kHashSlots];
};

AbbrevIndex g_index;
uint64_t g_builds;

uint32_t HashOf(uint64_t code) {
    return static_cast<uint32_t>((code * 0x9E3779B97F4A7C15u) >> 52) & (kHashSlots - 1);
}

// The slot for code: the one holding it, else the first free one on its
// probe sequence; nullptr when neither is found within kMaxProbes.
HashSlot* HashSlotFor(uint64_t code) {
    for (uint32_t k = 0, h = HashOf(code); k < kMaxProbes; ++k, h = (h + 1) & (kHashSlots - 1)) {
        HashSlot& s = g_index.hashed[h];
        if (s.generation != g_index.generation || s.code == code) return &s;
    }
    return nullptr;
}

// Offset of code's declaration + 1, 0 when absent; and where its values'
// size is kept.
uint32_t IndexedAt(uint64_t code, uint32_t*& values_size) {
    if (code < kDirectCodes) {
        DirectSlot& s = g_index.direct[code];
        values_size = &s.values_size;
        return s.generation == g_index.generation ? s.at : 0;
    }
    HashSlot* s = HashSlotFor(code);
    if (s == nullptr || s->generation != g_index.generation) return 0;
    values_size = &s->values_size;
    return s->at;
}

// The first declaration of a code wins, as in a scan.
void Insert(uint64_t code, uint32_t at) {
    if (code < kDirectCodes) {
        DirectSlot& s = g_index.direct[code];
        if (s.generation != g_index.generation) s = DirectSlot{g_index.generation, at, 0};
        return;
    }
    HashSlot* s = HashSlotFor(code);
    if (s != nullptr && s->generation != g_index.generation) *s = HashSlot{code, g_index.generation, at, 0};
}

// Steps over one declaration's list of (attribute, form) pairs; false on bad data.
bool SkipAttrList(ByteReader& r) {
    for (;;) {
        uint64_t name = ReadUleb(r);
        uint64_t form = ReadUleb(r);
        if (r.bad) return false;
        if (form == dw::kFormImplicitConst) SkipLeb(r);
        if (name == 0 && form == 0) return !r.bad;
    }
}

// Entries larger than this are stepped over value by value.
constexpr uint32_t kMaxValuesSize = 1u << 20;

// Abbrev::values_size of the list of (attribute, form) pairs at the cursor,
// walked as the entries' values are.
[[gnu::noinline]] uint32_t ValuesSize(ByteReader list, const UnitShape& shape) {
    AttrCursor c{list, nullptr, shape, false, 0, 0};
    uint64_t name = 0;
    uint32_t size = 1;
    while (NextAttrName(c, name)) {
        unsigned n = 0;
        if (!FixedFormSize(c.form, shape, n) || size >= kMaxValuesSize) return 0;
        size += n;
    }
    return c.failed ? 0 : size;
}

bool ReadDecl(ByteReader& r, Abbrev& out) {
    out.tag = ReadUleb(r);
    out.has_children = ReadU8(r) != 0;
    out.attrs = r.pos;
    return !r.bad;
}

// Steps over the next declaration, charging its bytes to the budget. False
// at the table's end, on bad data or when the budget is spent; else its code
// and the offset of its tag.
bool NextDecl(ByteReader& r, uint64_t& code, size_t& at) {
    size_t start = r.pos;
    if (AtEnd(r)) return false;
    code = ReadUleb(r);
    at = r.pos;
    Abbrev a{};
    if (code == 0 || !ReadDecl(r, a) || !SkipAttrList(r)) return false;
    return Spend(r.pos - start);
}

// Whether the bytes at the index's place are still those it was built from;
// drops the index when not. Runs at most once per lookup.
[[gnu::noinline]] bool ConfirmIndex() {
    const uint8_t* at = g_index.section + g_index.table;
    size_t n = g_index.kept_len;
    bool same = n != 0 && g_index.table <= g_index.size && n <= g_index.size - g_index.table &&
                Spend(n);
    for (size_t i = 0; same && i < n; ++i) same = at[i] == g_index.kept[i];
    if (!same) g_index.section = nullptr;
    g_index.trusted = same;
    return same;
}

bool IndexMatches(const Unit& u) {
    return g_index.section != nullptr && g_index.section == u.image->abbrev.data &&
           g_index.size == u.image->abbrev.size && g_index.table == u.abbrev_offset &&
           (g_index.trusted || ConfirmIndex());
}

enum class Scan { Found, Absent, Unfinished };

// Looks for code among the first declarations of the unit's table: where
// compilers put the unit entry's, so that walking the units needs no index.
Scan ShortScan(const Unit& u, uint64_t code, Abbrev& out) {
    ByteReader r = ReaderAt(u.image->abbrev, u.abbrev_offset);
    for (int n = 0; n < kShortScan; ++n) {
        uint64_t c = 0;
        size_t at = 0;
        if (!NextDecl(r, c, at)) return Scan::Absent;
        if (c == code) {
            ByteReader d = ReaderAt(u.image->abbrev, at);
            return ReadDecl(d, out) ? Scan::Found : Scan::Absent;
        }
    }
    return Scan::Unfinished;
}

}  // namespace

void DoubtAbbrevIndex() { g_index.trusted = false; }

uint64_t AbbrevIndexBuilds() { return g_builds; }

void IndexAbbrevs(const Unit& u) {
    if (IndexMatches(u)) return;
    ++g_builds;
    if (++g_index.generation == 0) {  // numbers wrapped: clear for real
        g_index = AbbrevIndex{};
        g_index.generation = 1;
    }
    ByteReader r = ReaderAt(u.image->abbrev, u.abbrev_offset);
    uint64_t code = 0;
    size_t at = 0;
    while (NextDecl(r, code, at))
        if (at < 0xffffffffu) Insert(code, static_cast<uint32_t>(at + 1));
    // An index cut short by the budget is not kept: a later lookup with
    // a new budget would find more.
    size_t len = r.pos >= u.abbrev_offset ? r.pos - static_cast<size_t>(u.abbrev_offset) : 0;
    g_index.kept_len = Spend(0) && len <= kKeptBytes ? len : 0;
    if (g_index.kept_len != 0) __builtin_memcpy(g_index.kept, r.data + u.abbrev_offset, g_index.kept_len);
    g_index.trusted = true;
    g_index.shape = u.shape;
    g_index.section = u.image->abbrev.data;
    g_index.size = u.image->abbrev.size;
    g_index.table = u.abbrev_offset;
}

bool FindAbbrev(const Unit& u, uint64_t code, Abbrev& out) {
    if (code == 0) return false;
    if (!IndexMatches(u)) {
        Scan scan = ShortScan(u, code, out);
        if (scan != Scan::Unfinished) return scan == Scan::Found;
        IndexAbbrevs(u);
    }
    uint32_t* size = nullptr;
    uint32_t at = IndexedAt(code, size);
    if (at == 0) return false;
    ByteReader r = ReaderAt(u.image->abbrev, at - 1);
    if (!ReadDecl(r, out)) return false;
    // The size is reckoned for the first entry of each code, in the shape
    // of the units the index was built for.
    const UnitShape& s = g_index.shape;
    if (s.version != u.shape.version || s.addr_size != u.shape.addr_size ||
        s.offset_size != u.shape.offset_size)
        return true;
    if (*size == 0) *size = ValuesSize(r, u.shape) + 1;
    out.values_size = *size - 1;
    return true;
}

AttrCursor StartAttrs(const Unit& u, const Abbrev& a, ByteReader& data) {
    AttrCursor c{ReaderAt(u.image->abbrev, a.attrs), &data, u.shape, false, 0, 0};
    return c;
}

[[gnu::noinline]] bool NextAttrName(AttrCursor& c, uint64_t& name) {
    if (c.failed) return false;
    name = ReadUleb(c.list);
    c.form = ReadUleb(c.list);
    c.implicit = c.form == dw::kFormImplicitConst ? ReadSleb(c.list) : 0;
    if (c.list.bad) c.failed = true;
    return !c.failed && (name != 0 || c.form != 0);
}

bool ReadAttrValue(AttrCursor& c, AttrValue& value) {
    if (!ReadForm(*c.data, c.form, c.implicit, c.shape, value)) c.failed = true;
    return !c.failed;
}

bool SkipAttrValue(AttrCursor& c) {
    if (!SkipForm(*c.data, c.form, c.shape)) c.failed = true;
    return !c.failed;
}

