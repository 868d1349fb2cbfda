#include "lineinfo/dwarf/budget.h"
#include "lineinfo/dwarf/dwarfcodes.h"
#include "lineinfo/dwarf/entries.h"
#include "lineinfo/dwarf/formvalues.h"

using namespace dw;

static bool InRange(const Unit& u, uint64_t start, uint64_t end, uint64_t target)
{
    if (IsDiscardedStart(start, u.shape.addrSize))
        return false;
    return target >= start && target < end;
}

// Range lists of units before version 5: pairs of addresses relative to a
// base, a pair (all-ones, address) setting a new base, (0, 0) ending the list.
// A new base at 0 or a tombstone is dropped code: the pairs after it are
// relative to nothing, until the next base (the unit's own base of 0 is a
// real one).
static bool OldRangesContain(const Unit& u, uint64_t offset, uint64_t target)
{
    ByteReader r = ReaderAt(u.image->ranges, offset);
    uint8_t as = u.shape.addrSize;
    uint64_t ones = as >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * as)) - 1;
    uint64_t base = u.baseAddress;
    bool baseOk = true;
    while (!AtEnd(r)) {
        uint64_t begin = ReadUN(r, as);
        uint64_t end = ReadUN(r, as);
        if (r.bad || (begin == 0 && end == 0) || !Spend(2u * as))
            return false;
        if (begin == ones) {
            base = end;
            baseOk = !IsDiscardedStart(base, as);
            continue;
        }
        // A begin of all-ones minus one is the linker's mark for dropped code.
        if (begin == ones - 1)
            continue;
        if (baseOk && InRange(u, base + begin, base + end, target))
            return true;
    }
    return false;
}

static bool IndexedAddress(const Unit& u, uint64_t index, uint64_t& out)
{
    AttrValue v{FormAddrx, index, nullptr, 0};
    return FormAddress(u, v, out);
}

// One .debug_rnglists entry after its kind byte; sets `hit` when it contains
// target. False on an unknown kind or bad data.
static bool RnglistEntry(const Unit& u, ByteReader& r, uint8_t kind, uint64_t& base, bool& baseOk,
                         uint64_t target, bool& hit)
{
    uint8_t as = u.shape.addrSize;
    uint64_t a = 0, b = 0;
    switch (kind) {
    case RleBaseAddressx:
        baseOk = IndexedAddress(u, ReadUleb(r), base) && !IsDiscardedStart(base, as);
        return !r.bad;
    case RleBaseAddress:
        base = ReadUN(r, as);
        baseOk = !IsDiscardedStart(base, as);
        return !r.bad;
    case RleStartxEndx: {
        uint64_t i = ReadUleb(r), j = ReadUleb(r);
        hit = IndexedAddress(u, i, a) && IndexedAddress(u, j, b) && InRange(u, a, b, target);
        return !r.bad;
    }
    case RleStartxLength: {
        uint64_t i = ReadUleb(r), len = ReadUleb(r);
        hit = IndexedAddress(u, i, a) && InRange(u, a, a + len, target);
        return !r.bad;
    }
    case RleOffsetPair:
        a = ReadUleb(r);
        b = ReadUleb(r);
        hit = baseOk && InRange(u, base + a, base + b, target);
        return !r.bad;
    case RleStartEnd:
        a = ReadUN(r, as);
        b = ReadUN(r, as);
        hit = InRange(u, a, b, target);
        return !r.bad;
    case RleStartLength:
        a = ReadUN(r, as);
        b = ReadUleb(r);
        hit = InRange(u, a, a + b, target);
        return !r.bad;
    default: return false;
    }
}

static bool RnglistsContain(const Unit& u, uint64_t offset, uint64_t target)
{
    ByteReader r = ReaderAt(u.image->rnglists, offset);
    uint64_t base = u.baseAddress;
    bool baseOk = true;  // a unit base of 0 is a real base for offset pairs
    while (!AtEnd(r)) {
        size_t start = r.pos;
        uint8_t kind = ReadU8(r);
        if (kind == RleEnd)
            return false;
        bool hit = false;
        if (!RnglistEntry(u, r, kind, base, baseOk, target, hit))
            return false;
        if (hit)
            return true;
        if (!Spend(r.pos - start))
            return false;
    }
    return false;
}

bool RangesContain(const Unit& u, const AttrValue& list, uint64_t target)
{
    if (!Spend(0))
        return false;
    if (u.shape.version < 5)
        return OldRangesContain(u, list.u, target);
    uint64_t offset = list.u;
    if (list.form == FormRnglistx) {
        // The index selects an offset, relative to the base, from the table
        // that starts at the unit's rnglistsBase.
        ByteReader t = ReaderAt(u.image->rnglists, u.rnglistsBase);
        if (list.u > t.size / u.shape.offsetSize)
            return false;
        Skip(t, list.u * u.shape.offsetSize);
        offset = u.rnglistsBase + ReadOffset(t, u.shape.offsetSize);
        if (t.bad)
            return false;
    }
    return RnglistsContain(u, offset, target);
}
