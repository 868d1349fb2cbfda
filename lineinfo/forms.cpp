/*
 * Turns one DWARF attribute value in a byte stream into an AttrValue, or steps over it when the
 * value is not wanted. ReadForm settles the form first, then tries a size table built at compile
 * time, the LEB128 forms, the constant kept outside the data, and last the forms that carry their
 * own length. SkipForm and FixedFormSize use the same table, so they agree with ReadForm on where
 * the next attribute starts.
 */
#include "lineinfo/forms.h"

#include "lineinfo/dwarfcodes.h"

using namespace dw;

// Sizes of the standard forms whose size does not depend on the data: a
// byte count, or one of the unit's sizes; 0 for the others.
constexpr uint8_t kAddrSized = 0x81, kOffsetSized = 0x82, kRefAddrSized = 0x83;
struct SizeTable {
    uint8_t size[kFormAddrx4 + 1];
};
template <int N>
constexpr void SetSizes(SizeTable& t, const uint64_t (&forms)[N], uint8_t size) {
    for (uint64_t f : forms) t.size[f] = size;
}
constexpr SizeTable MakeSizes() {
    SizeTable t{};
    const uint64_t one[] = {kFormData1, kFormRef1, kFormFlag, kFormStrx1, kFormAddrx1};
    const uint64_t two[] = {kFormData2, kFormRef2, kFormStrx2, kFormAddrx2};
    const uint64_t three[] = {kFormStrx3, kFormAddrx3};
    const uint64_t four[] = {kFormData4, kFormRef4, kFormRefSup4, kFormStrx4, kFormAddrx4};
    const uint64_t eight[] = {kFormData8, kFormRef8, kFormRefSig8, kFormRefSup8};
    const uint64_t offset[] = {kFormStrp, kFormLineStrp, kFormSecOffset, kFormStrpSup};
    SetSizes(t, one, 1);
    SetSizes(t, two, 2);
    SetSizes(t, three, 3);
    SetSizes(t, four, 4);
    SetSizes(t, eight, 8);
    SetSizes(t, offset, kOffsetSized);
    t.size[kFormAddr] = kAddrSized;
    t.size[kFormRefAddr] = kRefAddrSized;
    return t;
}
constexpr SizeTable kSizes = MakeSizes();

// Size in bytes of forms whose size does not depend on the data; 0 for others.
static unsigned FixedSize(uint64_t form, const UnitShape& s) {
    unsigned k = 0;
    if (form < sizeof kSizes.size)
        k = kSizes.size[form];
    else if (form == kFormGnuRefAlt || form == kFormGnuStrpAlt)
        k = kOffsetSized;
    // Real sizes are at most 8 and the marks start at 0x81, so one comparison tells them apart.
    // With offset_size 4, kFormStrp gives k = 0x82 and the result is 4.
    if (k < kAddrSized) return k;
    if (k == kAddrSized) return s.addr_size;
    if (k == kOffsetSized) return s.offset_size;
    return s.version <= 2 ? s.addr_size : s.offset_size;  // ref_addr: address-sized in version 2
}

static bool IsUlebForm(uint64_t form) {
    switch (form) {
    case kFormUdata: case kFormRefUdata: case kFormStrx: case kFormAddrx:
    case kFormLoclistx: case kFormRnglistx: case kFormGnuAddrIndex: case kFormGnuStrIndex:
        return true;
    default:
        return false;
    }
}

static bool ReadBlock(ByteReader& r, uint64_t len, AttrValue& out) {
    // The length argument was read from r before this body runs, so r.pos is already at the first
    // content byte. The bytes stay in the reader's buffer and count only when the result is true.
    out.len = len;
    out.bytes = r.data ? r.data + r.pos : nullptr;
    Skip(r, len);
    return !r.bad;
}

static bool ReadVariable(ByteReader& r, uint64_t form, AttrValue& out) {
    switch (form) {
    case kFormString: {
        size_t n = 0;
        out.bytes = reinterpret_cast<const uint8_t*>(ReadCString(r, n));
        out.len = n;
        return !r.bad;
    }
    case kFormBlock1: return ReadBlock(r, ReadU8(r), out);
    case kFormBlock2: return ReadBlock(r, ReadU16(r), out);
    case kFormBlock4: return ReadBlock(r, ReadU32(r), out);
    case kFormBlock: case kFormExprloc: return ReadBlock(r, ReadUleb(r), out);
    case kFormData16: return ReadBlock(r, 16, out);
    // Keeps the two's complement bits: -1 is stored as 0xffffffffffffffff, and a caller has to
    // cast back to get the sign.
    case kFormSdata: out.u = static_cast<uint64_t>(ReadSleb(r)); return !r.bad;
    case kFormFlagPresent: out.u = 1; return true;
    default: return false;
    }
}

bool ReadForm(ByteReader& r, uint64_t form, int64_t implicit_const, const UnitShape& shape,
              AttrValue& out) {
    // An indirect form names the real form in the data; a chain of them is
    // followed a few steps only.
    for (int hops = 0; form == kFormIndirect && hops < 4; ++hops) form = ReadUleb(r);
    // Records the form found after the indirections. One that is still kFormIndirect after four
    // steps matches no case below, and ReadVariable returns false for it.
    out.form = form;
    out.u = 0;
    out.bytes = nullptr;
    out.len = 0;
    if (r.bad) return false;
    if (unsigned n = FixedSize(form, shape)) {
        out.u = ReadUN(r, n);
        return !r.bad;
    }
    if (IsUlebForm(form)) {
        out.u = ReadUleb(r);
        return !r.bad;
    }
    if (form == kFormImplicitConst) {
        out.u = static_cast<uint64_t>(implicit_const);
        return true;
    }
    return ReadVariable(r, form, out);
}

bool FixedFormSize(uint64_t form, const UnitShape& shape, unsigned& n) {
    // True with n = 0 means the form takes no bytes in the data; false means n cannot be used and
    // the data has to be read to find the length.
    n = FixedSize(form, shape);
    return n != 0 || form == kFormImplicitConst || form == kFormFlagPresent;
}

bool SkipForm(ByteReader& r, uint64_t form, const UnitShape& shape) {
    if (unsigned n = FixedSize(form, shape)) {
        Skip(r, n);
        return !r.bad;
    }
    if (IsUlebForm(form)) {
        SkipLeb(r);
        return !r.bad;
    }
    // kFormIndirect comes this way too, for ReadForm to resolve. The 0 given as implicit constant
    // does not matter, as v is dropped.
    AttrValue v{};  // the rarer forms: read as usual
    return ReadForm(r, form, 0, shape, v);
}

bool IsStringForm(uint64_t form) {
    // kFormStrpSup and kFormGnuStrpAlt give false: their strings lie in another file.
    return form == kFormString || form == kFormStrp || form == kFormLineStrp || IsStrxForm(form);
}

bool IsStrxForm(uint64_t form) {
    return form == kFormStrx || form == kFormStrx1 || form == kFormStrx2 || form == kFormStrx3 ||
           form == kFormStrx4 || form == kFormGnuStrIndex;
}

bool IsAddrxForm(uint64_t form) {
    return form == kFormAddrx || form == kFormAddrx1 || form == kFormAddrx2 ||
           form == kFormAddrx3 || form == kFormAddrx4 || form == kFormGnuAddrIndex;
}

bool IsConstantForm(uint64_t form) {
    // kFormData16 is not among these because ReadVariable hands its 16 bytes out as a block, not
    // in u.
    return form == kFormData1 || form == kFormData2 || form == kFormData4 || form == kFormData8 ||
           form == kFormUdata || form == kFormSdata || form == kFormImplicitConst;
}

bool IsUnitRefForm(uint64_t form) {
    // These count from the start of the unit. kFormRefAddr counts from the start of the section,
    // so it gives false.
    return form == kFormRef1 || form == kFormRef2 || form == kFormRef4 || form == kFormRef8 ||
           form == kFormRefUdata;
}
