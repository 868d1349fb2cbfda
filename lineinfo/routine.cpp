#include "lineinfo/routine.h"

#include "lineinfo/answertext.h"
#include "lineinfo/dwarfcodes.h"

static void PutName(BoundedString& out, const char* s, size_t n) {
    size_t cut = 0;
    while (cut < n && s[cut] != ':') ++cut;
    ClearText(out);
    PutText(out, s, cut);
}

// Reads the entry at a .debug_info offset, switching to the unit holding it.
static bool EntryAt(Unit& u, uint64_t offset, EntryFacts& e) {
    if (offset < u.first_entry || offset >= u.end) {
        if (!UnitContaining(*u.image, offset, u) || !ReadUnitBases(u)) return false;
    }
    ByteReader r = MakeReader(u.image->info.data, static_cast<size_t>(u.end));
    SeekTo(r, offset);
    return ReadEntry(u, r, e) && e.tag != 0;
}

bool EntryName(const Unit& unit, const EntryFacts& entry, BoundedString& out) {
    Unit u = unit;
    EntryFacts e = entry;
    // Declarations point on to each other only a few steps deep (an inlined
    // or out-of-line copy to its abstract entry, that to the declaration).
    for (int hops = 0; hops < 8; ++hops) {
        if (e.name.form != 0) {
            size_t n = 0;
            const char* s = FormText(u, e.name, n);
            if (s == nullptr) return false;
            PutName(out, s, n);
            return true;
        }
        const AttrValue& ref = e.declaration.form != 0 ? e.declaration : e.origin;
        uint64_t offset = 0;
        if (ref.form == 0 || !FormReference(u, ref, offset) || !EntryAt(u, offset, e)) return false;
    }
    return false;
}

// Whether the entry's children can be passed over: those of a type hold no
// code, those of a routine only code inside the routine's own.
static bool NoCodeBelow(uint64_t tag) {
    using namespace dw;
    return tag == kTagSubprogram || tag == kTagStructure || tag == kTagClass || tag == kTagUnion ||
           tag == kTagEnumeration;
}

// Steps over the entry's children when it names its next sibling further on.
static void SkipChildren(const Unit& u, const EntryFacts& e, ByteReader& r) {
    uint64_t next = 0;
    if (e.has_children && e.sibling.form != 0 && FormReference(u, e.sibling, next) && next > r.pos &&
        next < u.end)
        SeekTo(r, next);
}

bool FindRoutine(const Unit& u, uint64_t target, BoundedString& out) {
    IndexAbbrevs(u);
    ByteReader r = MakeReader(u.image->info.data, static_cast<size_t>(u.end));
    SeekTo(r, u.first_entry);
    EntryFacts e{};
    // Entries come parent first, so the first subprogram covering target is
    // the outermost one; inlined copies have their own tag and are passed by.
    while (!AtEnd(r)) {
        // Only the subprograms' values and the siblings of entries passed
        // over with their children are needed.
        if (!ReadEntryIf(u, r, e, NoCodeBelow)) return false;
        if (e.tag == dw::kTagSubprogram && EntryContains(u, e, target)) {
            EntryName(u, e, out);
            return true;
        }
        if (NoCodeBelow(e.tag)) SkipChildren(u, e, r);
    }
    return false;
}
