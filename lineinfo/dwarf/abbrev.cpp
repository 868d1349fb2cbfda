#include "lineinfo/dwarf/abbrev.h"
#include "lineinfo/dwarf/attrs.h"
#include "lineinfo/dwarf/budget.h"
#include "lineinfo/dwarf/dwarfcodes.h"
#include "lineinfo/dwarf/unitheader.h"
#include "lineinfo/workcounts.h"

// The indexes of the abbreviation tables one lookup has read, each as read
// in one unit shape: where each declaration lies, by its code. Compilers
// number a table's declarations 1, 2, 3, ...: the codes that run on from a
// table's first one, up to IndexedCodes of them, have a slot each; any
// other code is found by a scan of the table, charged to the lookup's
// budget like the building itself. Units may share tables in any order (a
// file whose shared entries were moved into partial units has hundreds of
// units over a few hundred tables): every table indexed stays indexed for
// the rest of the lookup, its slots taken from one pool, until the pool or
// the list of tables is full; then the indexes start over.
constexpr uint64_t IndexedCodes = 4096;
constexpr uint64_t PoolSlots = 4 * IndexedCodes;
constexpr int MaxTables = 256;
// A code among the first declarations of its table needs no index.
constexpr int ShortScanDecls = 16;

struct IndexSlot {
    uint32_t at;          // offset of the declaration's tag + 1; 0: no such code
    uint32_t valuesSize;  // Abbrev::valuesSize + 1 once reckoned; 0 until then
};

// One table's index: its slots are pool[base, base + used).
struct TableIndex {
    const uint8_t* section;  // the .debug_abbrev the table is in
    size_t size;
    uint64_t table;  // offset of the table in it
    UnitShape shape;
    uint64_t first;  // code of the table's first declaration
    uint64_t base;
    uint64_t used;  // slots that may be set, from the first
    bool others;    // some declaration's code has no slot
};

static struct {
    TableIndex table[MaxTables];
    int tables;
    int last;           // the table found last: entries of one unit come together
    uint64_t poolUsed;  // slots taken, from the first; the others are all clear
    IndexSlot pool[PoolSlots];
} Index;

static uint64_t Builds;

// Steps over one declaration's list of (attribute, form) pairs; false on bad data.
static bool SkipAttrList(ByteReader& r)
{
    for (;;) {
        uint64_t name = ReadUleb(r);
        uint64_t form = ReadUleb(r);
        if (r.bad)
            return false;
        if (form == dw::FormImplicitConst)
            SkipLeb(r);
        if (name == 0 && form == 0)
            return !r.bad;
    }
}

// Entries larger than this are stepped over value by value.
constexpr uint32_t MaxValuesSize = 1u << 20;

// Abbrev::valuesSize of the list of (attribute, form) pairs at the cursor,
// walked as the entries' values are.
static uint32_t ValuesSize(ByteReader list, const UnitShape& shape)
{
    AttrCursor c{list, nullptr, shape, false, 0, 0};
    uint64_t name = 0;
    uint32_t size = 1;
    while (NextAttrName(c, name)) {
        unsigned n = 0;
        if (!FixedFormSize(c.form, shape, n) || size >= MaxValuesSize)
            return 0;
        size += n;
    }
    return c.failed ? 0 : size;
}

static bool ReadDecl(ByteReader& r, Abbrev& out)
{
    out.tag = ReadUleb(r);
    out.hasChildren = ReadU8(r) != 0;
    out.attrs = r.pos;
    out.valuesSize = 0;
    return !r.bad;
}

// Steps over the next declaration, charging its bytes to the budget. False
// at the table's end, on bad data or when the budget is spent; else its code
// and the offset of its tag.
static bool NextDecl(ByteReader& r, uint64_t& code, size_t& at)
{
    size_t start = r.pos;
    if (AtEnd(r))
        return false;
    code = ReadUleb(r);
    at = r.pos;
    Abbrev a{};
    if (code == 0 || !ReadDecl(r, a) || !SkipAttrList(r))
        return false;
    return Spend(r.pos - start);
}

// Looks for code among the unit's table's first `decls` declarations (all
// of them for -1). Found, Absent, or Unfinished when it stopped short.
enum class Scan { Found, Absent, Unfinished };

static Scan ScanTable(const Unit& u, uint64_t code, int decls, Abbrev& out)
{
    ByteReader r = ReaderAt(u.image->abbrev, u.abbrevOffset);
    for (int n = 0; decls < 0 || n < decls; n++) {
        uint64_t c = 0;
        size_t at = 0;
        if (!NextDecl(r, c, at))
            return Scan::Absent;
        if (c == code) {
            ByteReader d = ReaderAt(u.image->abbrev, at);
            return ReadDecl(d, out) ? Scan::Found : Scan::Absent;
        }
    }
    return Scan::Unfinished;
}

static bool Holds(const TableIndex& t, const Unit& u)
{
    const UnitShape& s = t.shape;
    return t.section == u.image->abbrev.data && t.size == u.image->abbrev.size && t.table == u.abbrevOffset &&
           s.version == u.shape.version && s.addrSize == u.shape.addrSize && s.offsetSize == u.shape.offsetSize;
}

// The index of the unit's table; null when it has none yet.
static TableIndex* IndexOf(const Unit& u)
{
    if (Index.last < Index.tables && Holds(Index.table[Index.last], u))
        return &Index.table[Index.last];
    for (int i = 0; i < Index.tables; i++)
        if (Holds(Index.table[i], u)) {
            Index.last = i;
            return &Index.table[i];
        }
    return nullptr;
}

void ForgetAbbrevIndex()
{
    for (uint64_t i = 0; i < Index.poolUsed; i++)
        Index.pool[i] = IndexSlot{0, 0};
    Index.poolUsed = 0;
    Index.tables = 0;
    Index.last = 0;
}

uint64_t AbbrevIndexBuilds()
{
    return Builds;
}

// Puts the slots of the unit's table at the end of the pool; false when
// a slot falls past the pool's end (those already set are left set).
static bool FillSlots(const Unit& u, TableIndex& t)
{
    ByteReader r = ReaderAt(u.image->abbrev, u.abbrevOffset);
    uint64_t code = 0;
    size_t at = 0;
    for (bool first = true; NextDecl(r, code, at); first = false) {
        if (first)
            t.first = code;
        uint64_t i = code - t.first;
        if (i >= IndexedCodes || at >= 0xffffffffu) {
            t.others = true;
            continue;
        }
        if (t.base + i >= PoolSlots)
            return false;
        if (i >= t.used)
            t.used = i + 1;
        IndexSlot& s = Index.pool[t.base + i];
        if (s.at == 0)  // the first declaration of a code wins, as in a scan
            s.at = static_cast<uint32_t>(at + 1);
    }
    return true;
}

// Indexes the unit's table anew, after those indexed so far, or alone
// when they leave no room for it.
static TableIndex& BuildIndex(const Unit& u)
{
    Builds++;
    if (Index.tables == MaxTables)
        ForgetAbbrevIndex();
    for (;;) {
        TableIndex& t = Index.table[Index.tables];
        t = TableIndex{
            u.image->abbrev.data, u.image->abbrev.size, u.abbrevOffset, u.shape, 0, Index.poolUsed, 0, false};
        bool whole = FillSlots(u, t);
        Index.poolUsed = t.base + t.used;
        if (whole || Index.tables == 0) {
            Index.last = Index.tables++;
            return t;
        }
        ForgetAbbrevIndex();  // no room after the others: this table alone
    }
}

void IndexAbbrevs(const Unit& u)
{
    if (IndexOf(u) == nullptr)
        BuildIndex(u);
}

bool FindAbbrev(const Unit& u, uint64_t code, Abbrev& out)
{
    if (code == 0)
        return false;
    TableIndex* t = IndexOf(u);
    if (t == nullptr) {
        Scan scan = ScanTable(u, code, ShortScanDecls, out);
        if (scan != Scan::Unfinished)
            return scan == Scan::Found;
        t = &BuildIndex(u);
    }
    uint64_t i = code - t->first;
    if (i >= t->used || Index.pool[t->base + i].at == 0)
        return t->others && ScanTable(u, code, -1, out) == Scan::Found;
    IndexSlot& s = Index.pool[t->base + i];
    ByteReader r = ReaderAt(u.image->abbrev, s.at - 1);
    if (!ReadDecl(r, out))
        return false;
    // The size is reckoned at the first entry of each code.
    if (s.valuesSize == 0)
        s.valuesSize = ValuesSize(r, u.shape) + 1;
    out.valuesSize = s.valuesSize - 1;
    return true;
}
