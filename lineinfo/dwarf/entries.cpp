#include "lineinfo/dwarf/entries.h"

#include "lineinfo/dwarf/abbrev.h"
#include "lineinfo/dwarf/attrs.h"
#include "lineinfo/dwarf/dwarfcodes.h"
#include "lineinfo/dwarf/formvalues.h"

using namespace dw;

// Where the value of attribute `name` is kept; nullptr for those not kept.
static AttrValue* Slot(EntryFacts& e, uint64_t name)
{
    switch (name) {
    case AtName: return &e.name;
    case AtLowPc: return &e.lowPc;
    case AtHighPc: return &e.highPc;
    case AtRanges: return &e.ranges;
    case AtStmtList: return &e.stmtList;
    case AtDefinitionOf: return &e.declaration;
    case AtAbstractOrigin: return &e.origin;
    case AtSibling: return &e.sibling;
    case AtImport: return &e.import;
    default: return nullptr;
    }
}

// Marks every attribute absent. Only the forms are cleared: a value is read
// only where its form is set, and the walk over a unit's entries runs this
// once per entry.
static void ClearFacts(EntryFacts& e)
{
    e.name.form = e.lowPc.form = e.highPc.form = e.ranges.form = 0;
    e.stmtList.form = e.declaration.form = e.origin.form = e.sibling.form = e.import.form = 0;
    e.tag = 0;
    e.hasChildren = false;
}

bool ReadEntryIf(const Unit& u, ByteReader& data, EntryFacts& e, bool (*wanted)(uint64_t tag))
{
    ClearFacts(e);
    e.offset = data.pos;
    uint64_t code = ReadUleb(data);
    if (data.bad)
        return false;
    if (code == 0)
        return true;
    Abbrev a{};
    if (!FindAbbrev(u, code, a))
        return false;
    e.tag = a.tag;
    e.hasChildren = a.hasChildren;
    if (wanted != nullptr && a.valuesSize != 0 && !wanted(a.tag)) {
        Skip(data, a.valuesSize - 1);
        return !data.bad;
    }
    AttrCursor c = StartAttrs(u, a, data);
    uint64_t name = 0;
    while (NextAttrName(c, name)) {
        AttrValue* slot = Slot(e, name);
        if (!(slot != nullptr ? ReadAttrValue(c, *slot) : SkipAttrValue(c)))
            break;
    }
    return !c.failed;
}

bool ReadEntry(const Unit& u, ByteReader& data, EntryFacts& e)
{
    return ReadEntryIf(u, data, e, nullptr);
}

bool EntryContains(const Unit& u, const EntryFacts& e, uint64_t target)
{
    if (e.ranges.form != 0)
        return RangesContain(u, e.ranges, target);
    uint64_t low = 0;
    if (e.lowPc.form == 0 || e.highPc.form == 0 || !FormAddress(u, e.lowPc, low))
        return false;
    if (IsDiscardedStart(low, u.shape.addrSize))
        return false;
    uint64_t high = 0;
    if (IsConstantForm(e.highPc.form)) {
        high = low + e.highPc.u;  // a constant highPc is the size of the code
    } else if (!FormAddress(u, e.highPc, high)) {
        return false;
    }
    return target >= low && target < high;
}
