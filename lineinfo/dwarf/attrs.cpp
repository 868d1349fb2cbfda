/*
 * Walks an entry's attribute list and its values with two cursors that must stay in step: each
 * name taken is followed by one read or skip of its value, and a failure ends the walk.
 */
#include "lineinfo/dwarf/attrs.h"
#include "lineinfo/dwarf/abbrev.h"
#include "lineinfo/dwarf/dwarfcodes.h"
#include "lineinfo/dwarf/unitheader.h"

AttrCursor StartAttrs(const Unit& u, const Abbrev& a, ByteReader& data)
{
    AttrCursor c{ReaderAt(u.image->abbrev, a.attrs), &data, u.shape, false, 0, 0};
    return c;
}

bool NextAttrName(AttrCursor& c, uint64_t& name)
{
    if (c.failed)
        return false;
    name = ReadUleb(c.list);
    c.form = ReadUleb(c.list);
    // This constant lies in the list itself, so it must be consumed before the next pair.
    c.implicit = c.form == dw::FormImplicitConst ? ReadSleb(c.list) : 0;
    if (c.list.bad)
        c.failed = true;
    return !c.failed && (name != 0 || c.form != 0);
}

bool ReadAttrValue(AttrCursor& c, AttrValue& value)
{
    if (!ReadForm(*c.data, c.form, c.implicit, c.shape, value))
        c.failed = true;
    return !c.failed;
}

bool SkipAttrValue(AttrCursor& c)
{
    if (!SkipForm(*c.data, c.form, c.shape))
        c.failed = true;
    return !c.failed;
}
