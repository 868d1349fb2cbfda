#include "lineinfo/entries.h"

#include "lineinfo/dwarfcodes.h"

using namespace dw;

// Where the value of attribute `name` is kept; nullptr for those not kept.
static AttrValue* Slot(EntryFacts& e, uint64_t name) {
    switch (name) {
    case kAtName: return &e.name;
    case kAtLowPc: return &e.low_pc;
    case kAtHighPc: return &e.high_pc;
    case kAtRanges: return &e.ranges;
    case kAtStmtList: return &e.stmt_list;
    case kAtDefinitionOf: return &e.declaration;
    case kAtAbstractOrigin: return &e.origin;
    case kAtSibling: return &e.sibling;
    default: return nullptr;
    }
}

// Marks every attribute absent. Only the forms are cleared: a value is read
// only where its form is set, and the walk over a unit's entries runs this
// once per entry.
static void ClearFacts(EntryFacts& e) {
    e.name.form = e.low_pc.form = e.high_pc.form = e.ranges.form = 0;
    e.stmt_list.form = e.declaration.form = e.origin.form = e.sibling.form = 0;
    e.tag = 0;
    e.has_children = false;
}

bool ReadEntryIf(const Unit& u, ByteReader& data, EntryFacts& e, bool (*wanted)(uint64_t tag)) {
    ClearFacts(e);
    e.offset = data.pos;
    uint64_t code = ReadUleb(data);
    if (data.bad) return false;
    if (code == 0) return true;
    Abbrev a{};
    if (!FindAbbrev(u, code, a)) return false;
    e.tag = a.tag;
    e.has_children = a.has_children;
    if (wanted != nullptr && a.values_size != 0 && !wanted(a.tag)) {
        Skip(data, a.values_size - 1);
        return !data.bad;
    }
    AttrCursor c = StartAttrs(u, a, data);
    uint64_t name = 0;
    while (NextAttrName(c, name)) {
        AttrValue* slot = Slot(e, name);
        if (!(slot != nullptr ? ReadAttrValue(c, *slot) : SkipAttrValue(c))) break;
    }
    return !c.failed;
}

bool ReadEntry(const Unit& u, ByteReader& data, EntryFacts& e) {
    return ReadEntryIf(u, data, e, nullptr);
}

bool EntryContains(const Unit& u, const EntryFacts& e, uint64_t target) {
    if (e.ranges.form != 0) return RangesContain(u, e.ranges, target);
    uint64_t low = 0;
    if (e.low_pc.form == 0 || e.high_pc.form == 0 || !FormAddress(u, e.low_pc, low)) return false;
    if (IsDiscardedStart(low, u.shape.addr_size)) return false;
    uint64_t high = 0;
    if (IsConstantForm(e.high_pc.form)) {
        high = low + e.high_pc.u;  // a constant high_pc is the size of the code
    } else if (!FormAddress(u, e.high_pc, high)) {
        return false;
    }
    return target >= low && target < high;
}
