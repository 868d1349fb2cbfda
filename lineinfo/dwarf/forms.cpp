/*
 * Decodes or steps over one attribute value, given its form and the unit's shape. Forms of fixed
 * size are looked up in a table built at compile time; ULEB128 forms come next, then the constant
 * held by the abbreviation, then text, blocks and the rest. ReadForm and SkipForm share the size
 * lookup, so both move the cursor alike. The predicates at the end sort forms into classes and
 * read no data.
 */
#include "lineinfo/dwarf/forms.h"

#include "lineinfo/dwarf/dwarfcodes.h"

using namespace dw;

// Sizes of the standard forms whose size does not depend on the data: a
// byte count, or one of the unit's sizes; 0 for the others.
constexpr uint8_t AddrSized = 0x81, OffsetSized = 0x82, RefAddrSized = 0x83;
// Indexed directly by form, so FormAddrx4 must stay the largest form MakeSizes stores; a larger
// one would index past the array and stop the constant evaluation.
struct SizeTable {
    uint8_t size[FormAddrx4 + 1];
};
template <int N>
constexpr void SetSizes(SizeTable& t, const uint64_t (&forms)[N], uint8_t size)
{
    for (uint64_t f : forms)
        t.size[f] = size;
}
constexpr SizeTable MakeSizes()
{
    // Zeroed first: a form left out of the lists below keeps size 0, which sends callers on to the
    // variable-size paths.
    SizeTable t{};
    const uint64_t one[] = {FormData1, FormRef1, FormFlag, FormStrx1, FormAddrx1};
    const uint64_t two[] = {FormData2, FormRef2, FormStrx2, FormAddrx2};
    const uint64_t three[] = {FormStrx3, FormAddrx3};
    const uint64_t four[] = {FormData4, FormRef4, FormRefSup4, FormStrx4, FormAddrx4};
    const uint64_t eight[] = {FormData8, FormRef8, FormRefSig8, FormRefSup8};
    const uint64_t offset[] = {FormStrp, FormLineStrp, FormSecOffset, FormStrpSup};
    SetSizes(t, one, 1);
    SetSizes(t, two, 2);
    SetSizes(t, three, 3);
    SetSizes(t, four, 4);
    SetSizes(t, eight, 8);
    SetSizes(t, offset, OffsetSized);
    t.size[FormAddr] = AddrSized;
    t.size[FormRefAddr] = RefAddrSized;
    return t;
}
constexpr SizeTable Sizes = MakeSizes();

// Size in bytes of forms whose size does not depend on the data; 0 for others.
static unsigned FixedSize(uint64_t form, const UnitShape& s)
{
    unsigned k = 0;
    if (form < sizeof Sizes.size)
        k = Sizes.size[form];
    else if (form == FormGnuRefAlt || form == FormGnuStrpAlt)
        k = OffsetSized;
    // Plain byte counts lie below the three markers. FormStrp in a 64-bit unit gives k = 0x82, so
    // it falls through to offsetSize, 8.
    if (k < AddrSized)
        return k;
    if (k == AddrSized)
        return s.addrSize;
    if (k == OffsetSized)
        return s.offsetSize;
    return s.version <= 2 ? s.addrSize : s.offsetSize;  // refAddr: address-sized in version 2
}

static bool IsUlebForm(uint64_t form)
{
    switch (form) {
    case FormUdata:
    case FormRefUdata:
    case FormStrx:
    case FormAddrx:
    case FormLoclistx:
    case FormRnglistx:
    case FormGnuAddrIndex:
    case FormGnuStrIndex: return true;
    default: return false;
    }
}

static bool ReadBlock(ByteReader& r, uint64_t len, AttrValue& out)
{
    out.len = len;
    // Taken before Skip moves the cursor. The length comes unchecked from the data, so out is
    // usable only when the result is true.
    out.bytes = r.data ? r.data + r.pos : nullptr;
    Skip(r, len);
    return !r.bad;
}

static bool ReadVariable(ByteReader& r, uint64_t form, AttrValue& out)
{
    switch (form) {
    case FormString: {
        size_t n = 0;
        out.bytes = reinterpret_cast<const uint8_t*>(ReadCString(r, n));
        out.len = n;
        return !r.bad;
    }
    // The length argument is read before ReadBlock runs, so the block starts just after its length
    // prefix.
    case FormBlock1: return ReadBlock(r, ReadU8(r), out);
    case FormBlock2: return ReadBlock(r, ReadU16(r), out);
    case FormBlock4: return ReadBlock(r, ReadU32(r), out);
    case FormBlock:
    case FormExprloc: return ReadBlock(r, ReadUleb(r), out);
    // Too wide for u, so the 16 bytes are kept as a block.
    case FormData16: return ReadBlock(r, 16, out);
    case FormSdata: out.u = static_cast<uint64_t>(ReadSleb(r)); return !r.bad;
    case FormFlagPresent: out.u = 1; return true;
    default: return false;
    }
}

bool ReadForm(ByteReader& r, uint64_t form, int64_t implicitConst, const UnitShape& shape, AttrValue& out)
{
    // An indirect form names the real form in the data; a chain of them is
    // followed a few steps only.
    for (int hops = 0; form == FormIndirect && hops < 4; ++hops)
        form = ReadUleb(r);
    // Stores the form an indirection led to, so later tests on out.form see the real one. If four
    // hops still end on FormIndirect, no case below accepts it and the read fails.
    out.form = form;
    out.u = 0;
    out.bytes = nullptr;
    out.len = 0;
    if (r.bad)
        return false;
    if (unsigned n = FixedSize(form, shape)) {
        out.u = ReadUN(r, n);
        return !r.bad;
    }
    if (IsUlebForm(form)) {
        out.u = ReadUleb(r);
        return !r.bad;
    }
    if (form == FormImplicitConst) {
        out.u = static_cast<uint64_t>(implicitConst);
        return true;
    }
    return ReadVariable(r, form, out);
}

// A result of n = 0 is ambiguous without the return value: FormFlagPresent gives 0 and true,
// FormUdata gives 0 and false.
bool FixedFormSize(uint64_t form, const UnitShape& shape, unsigned& n)
{
    n = FixedSize(form, shape);
    return n != 0 || form == FormImplicitConst || form == FormFlagPresent;
}

bool SkipForm(ByteReader& r, uint64_t form, const UnitShape& shape)
{
    if (unsigned n = FixedSize(form, shape)) {
        Skip(r, n);
        return !r.bad;
    }
    if (IsUlebForm(form)) {
        SkipLeb(r);
        return !r.bad;
    }
    // Indirect forms come here too, having no table size. The implicit constant can be 0 because v
    // is thrown away.
    AttrValue v{};  // the rarer forms: read as usual
    return ReadForm(r, form, 0, shape, v);
}

bool IsStringForm(uint64_t form)
{
    return form == FormString || form == FormStrp || form == FormLineStrp || IsStrxForm(form);
}

bool IsStrxForm(uint64_t form)
{
    return form == FormStrx || form == FormStrx1 || form == FormStrx2 || form == FormStrx3 ||
           form == FormStrx4 || form == FormGnuStrIndex;
}

bool IsAddrxForm(uint64_t form)
{
    return form == FormAddrx || form == FormAddrx1 || form == FormAddrx2 || form == FormAddrx3 ||
           form == FormAddrx4 || form == FormGnuAddrIndex;
}

// EntryContains relies on this to tell a highPc that is a length from one that is an address.
// FormData16 is excluded, as its value is in bytes and not in u.
bool IsConstantForm(uint64_t form)
{
    return form == FormData1 || form == FormData2 || form == FormData4 || form == FormData8 ||
           form == FormUdata || form == FormSdata || form == FormImplicitConst;
}

// FormReference adds the unit's offset to exactly these forms.
bool IsUnitRefForm(uint64_t form)
{
    return form == FormRef1 || form == FormRef2 || form == FormRef4 || form == FormRef8 || form == FormRefUdata;
}
