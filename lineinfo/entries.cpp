#include "lineinfo/entries.h"

#include "lineinfo/dwarfcodes.h"

using namespace dw;

static void Keep(EntryFacts& e, uint64_t name, const AttrValue& v) {
    switch (name) {
    case kAtName: e.name = v; break;
    case kAtLowPc: e.low_pc = v; break;
    case kAtHighPc: e.high_pc = v; break;
    case kAtRanges: e.ranges = v; break;
    case kAtStmtList: e.stmt_list = v; break;
    case kAtDefinitionOf: e.declaration = v; break;
    case kAtAbstractOrigin: e.origin = v; break;
    default: break;
    }
}

bool ReadEntry(const Unit& u, ByteReader& data, EntryFacts& e) {
    e = EntryFacts{};
    e.offset = data.pos;
    uint64_t code = ReadUleb(data);
    if (data.bad) return false;
    if (code == 0) return true;
    Abbrev a{};
    if (!FindAbbrev(u, code, a)) return false;
    e.tag = a.tag;
    e.has_children = a.has_children;
    AttrCursor c = StartAttrs(u, a, data);
    uint64_t name = 0;
    AttrValue v{};
    while (NextAttr(c, name, v)) Keep(e, name, v);
    return !c.failed;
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
