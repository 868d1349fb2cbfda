#include "lineinfo/dwarf/routine.h"

#include "lineinfo/dwarf/abbrev.h"
#include "lineinfo/dwarf/cuttext.h"
#include "lineinfo/dwarf/dwarfcodes.h"
#include "lineinfo/dwarf/formvalues.h"

static void PutName(BoundedString& out, const char* s, size_t n)
{
    size_t cut = 0;
    while (cut < n && s[cut] != ':')
        ++cut;
    ClearText(out);
    PutText(out, s, cut);
}

// Reads the entry at a reference, switching to the unit holding it, in
// whichever image holds it.
static bool EntryAt(Unit& u, const EntryRef& ref, EntryFacts& e)
{
    if (ref.image != u.image || ref.offset < u.firstEntry || ref.offset >= u.end) {
        if (!UnitContaining(*ref.image, ref.offset, u) || !ReadUnitBases(u))
            return false;
    }
    ByteReader r = MakeReader(u.image->info.data, static_cast<size_t>(u.end));
    SeekTo(r, ref.offset);
    return ReadEntry(u, r, e) && e.tag != 0;
}

bool EntryName(const Unit& unit, const EntryFacts& entry, BoundedString& out)
{
    Unit u = unit;
    EntryFacts e = entry;
    // Declarations point on to each other only a few steps deep (an inlined
    // or out-of-line copy to its abstract entry, that to the declaration).
    for (int hops = 0; hops < 8; ++hops) {
        if (e.name.form != 0) {
            size_t n = 0;
            const char* s = FormText(u, e.name, n);
            if (s == nullptr)
                return false;
            PutName(out, s, n);
            return true;
        }
        const AttrValue& ref = e.declaration.form != 0 ? e.declaration : e.origin;
        EntryRef to{};
        if (ref.form == 0 || !FormEntry(u, ref, to) || !EntryAt(u, to, e))
            return false;
    }
    return false;
}

// The entries whose values the search reads: routines, the types whose
// children it may pass over by their sibling links, and imported units.
static bool Wanted(uint64_t tag)
{
    using namespace dw;
    return tag == TagSubprogram || tag == TagStructure || tag == TagClass || tag == TagUnion ||
           tag == TagEnumeration || tag == TagImportedUnit;
}

// Whether the entry's children can be passed over: those of a type hold no
// code, except that a structure, class or union inside a routine may hold
// the code of its member functions (a local class, a lambda's closure). A
// routine's children are always read: a nested routine has code of its
// own, outside the enclosing routine's.
static bool NoCodeBelow(uint64_t tag, bool inRoutine)
{
    using namespace dw;
    if (tag == TagEnumeration)
        return true;
    return !inRoutine && (tag == TagStructure || tag == TagClass || tag == TagUnion);
}

// Steps over the entry's children when it names its next sibling further
// on; false when it does not.
static bool SkipChildren(const Unit& u, const EntryFacts& e, ByteReader& r)
{
    uint64_t next = 0;
    if (!e.hasChildren || e.sibling.form == 0 || !FormReference(u, e.sibling, next) || next <= r.pos ||
        next >= u.end)
        return false;
    SeekTo(r, next);
    return true;
}

constexpr uint64_t NoRoutine = ~uint64_t{0};

// The units a search walks: the one it started in, then those its walks
// import, each once (units that import each other are walked once each),
// breadth first, up to MaxUnitsWalked of them.
constexpr int MaxUnitsWalked = 64;
struct UnitsToWalk {
    EntryRef unit[MaxUnitsWalked];  // the unit entries
    int count;
};

static void AddUnit(UnitsToWalk& w, const EntryRef& unit)
{
    for (int i = 0; i < w.count; i++)
        if (w.unit[i].image == unit.image && w.unit[i].offset == unit.offset)
            return;
    if (w.count < MaxUnitsWalked)
        w.unit[w.count++] = unit;
}

// Looks for the outermost routine covering target among the unit's
// entries, and adds the units its imported-unit entries name to w.
static bool WalkUnit(const Unit& u, uint64_t target, BoundedString& out, UnitsToWalk& w)
{
    IndexAbbrevs(u);
    ByteReader r = MakeReader(u.image->info.data, static_cast<size_t>(u.end));
    SeekTo(r, u.firstEntry);
    EntryFacts e{};
    // Entries come parent first, so the first subprogram covering target is
    // the outermost one; inlined copies have their own tag and are passed by.
    // depth: that of the next entry, the unit entry's being 0; routineDepth:
    // that of the outermost routine the walk is inside. Each entry is read
    // once at most, so the walk stays linear in the size of the unit.
    uint64_t depth = 0;
    uint64_t routineDepth = NoRoutine;
    while (!AtEnd(r)) {
        // Only the values of the wanted entries are needed.
        if (!ReadEntryIf(u, r, e, Wanted))
            return false;
        if (e.tag == 0) {  // the end of a list of children
            if (depth > 0)
                depth--;
            if (depth <= routineDepth)
                routineDepth = NoRoutine;
            continue;
        }
        bool isRoutine = e.tag == dw::TagSubprogram;
        if (isRoutine && EntryContains(u, e, target)) {
            EntryName(u, e, out);
            return true;
        }
        EntryRef imported{};
        if (e.tag == dw::TagImportedUnit && e.import.form != 0 && FormEntry(u, e.import, imported))
            AddUnit(w, imported);
        if (!e.hasChildren || (NoCodeBelow(e.tag, routineDepth != NoRoutine) && SkipChildren(u, e, r)))
            continue;
        if (isRoutine && routineDepth == NoRoutine)
            routineDepth = depth;
        depth++;
    }
    return false;
}

// The unit whose unit entry is at ref.
static bool UnitOfEntry(const EntryRef& ref, Unit& u)
{
    return UnitContaining(*ref.image, ref.offset, u) && u.firstEntry == ref.offset && ReadUnitBases(u);
}

bool FindRoutine(const Unit& u, uint64_t target, BoundedString& out)
{
    UnitsToWalk w{};
    AddUnit(w, EntryRef{u.image, u.firstEntry});
    if (WalkUnit(u, target, out, w))
        return true;
    // A routine's entry may stand in a unit the covering one imports (a
    // partial unit holding entries that several units share).
    for (int i = 1; i < w.count; i++) {
        Unit imported{};
        if (UnitOfEntry(w.unit[i], imported) && WalkUnit(imported, target, out, w))
            return true;
    }
    return false;
}
