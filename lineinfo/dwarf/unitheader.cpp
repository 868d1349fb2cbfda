#include "lineinfo/dwarf/unitheader.h"
#include "lineinfo/dwarf/abbrev.h"
#include "lineinfo/dwarf/attrs.h"
#include "lineinfo/dwarf/budget.h"
#include "lineinfo/dwarf/dwarfcodes.h"
#include "lineinfo/dwarf/formvalues.h"

using namespace dw;

static UnitRefusal ReadVersionFields(ByteReader& h, Unit& u)
{
    u.shape.version = ReadU16(h);
    if (u.shape.version < 2 || u.shape.version > 5)
        return UnitRefusal::UnknownVersion;
    u.unitType = UtCompile;
    if (u.shape.version == 5) {
        u.unitType = ReadU8(h);
        u.shape.addrSize = ReadU8(h);
        u.abbrevOffset = ReadOffset(h, u.shape.offsetSize);
        if (u.unitType == UtSkeleton || u.unitType == UtSplitCompile)
            Skip(h, 8);
        if (u.unitType != UtCompile && u.unitType != UtPartial)
            return UnitRefusal::NotCompileUnit;
    } else {
        u.abbrevOffset = ReadOffset(h, u.shape.offsetSize);
        u.shape.addrSize = ReadU8(h);
    }
    if (h.bad)
        return UnitRefusal::HeaderCut;
    if (u.shape.addrSize != 4 && u.shape.addrSize != 8)
        return UnitRefusal::BadAddressSize;
    return UnitRefusal::None;
}

UnitRefusal ReadUnitHeader(const DebugImage& d, uint64_t offset, Unit& u, uint64_t& next)
{
    CountHeader();
    u = Unit{};
    u.image = &d;
    u.offset = offset;
    next = d.info.size;
    ByteReader r = ReaderAt(d.info, offset);
    uint64_t len = ReadInitialLength(r, u.shape.offsetSize);
    // The smallest header is a version, an abbreviation offset and an
    // address size. A unit with no room for it is no unit, and neither is
    // what follows it (a run of zeros, say): the walk ends there.
    if (r.bad)
        return UnitRefusal::LengthUnreadable;
    if (len > Left(r))
        return UnitRefusal::LengthPastEnd;
    if (len < 3u + u.shape.offsetSize)
        return UnitRefusal::TooShortForHeader;
    size_t start = r.pos;
    ByteReader h = ReadChild(r, len);
    u.end = start + len;
    next = u.end;
    if (UnitRefusal why = ReadVersionFields(h, u); why != UnitRefusal::None)
        return why;
    u.firstEntry = start + h.pos;
    return UnitRefusal::None;
}

bool UnitContaining(const DebugImage& d, uint64_t offset, Unit& u)
{
    uint64_t pos = 0;
    while (pos < d.info.size) {
        uint64_t next = 0;
        bool ok = ReadUnitHeader(d, pos, u, next) == UnitRefusal::None;
        if (next <= pos)
            return false;
        if (offset >= pos && offset < next)
            return ok && offset >= u.firstEntry;
        pos = next;
    }
    return false;
}

bool ReadUnitBases(Unit& u)
{
    ByteReader data = MakeReader(u.image->info);
    SeekTo(data, u.firstEntry);
    uint64_t code = ReadUleb(data);
    Abbrev a{};
    if (data.bad || !FindAbbrev(u, code, a))
        return false;
    if (a.tag != TagCompileUnit && a.tag != TagPartialUnit)
        return false;
    AttrCursor c = StartAttrs(u, a, data);
    uint64_t name = 0;
    AttrValue v{};
    AttrValue low{};
    while (NextAttrName(c, name) && ReadAttrValue(c, v)) {
        if (name == AtStrOffsetsBase)
            u.strOffsetsBase = v.u;
        if (name == AtAddrBase)
            u.addrBase = v.u;
        if (name == AtRnglistsBase)
            u.rnglistsBase = v.u;
        if (name == AtLowPc)
            low = v;
    }
    if (c.failed)
        return false;
    // The lowPc may be an index into the address table whose base is given
    // later in the entry, so it is resolved after the whole entry is read.
    if (low.form != 0 && !FormAddress(u, low, u.baseAddress))
        u.baseAddress = 0;
    return true;
}
