#include "lineinfo/forms.h"

#include "lineinfo/dwarfcodes.h"

using namespace dw;

// Size in bytes of forms whose size does not depend on the data; 0 for others.
static unsigned FixedSize(uint64_t form, const UnitShape& s) {
    switch (form) {
    case kFormData1: case kFormRef1: case kFormFlag: case kFormStrx1: case kFormAddrx1:
        return 1;
    case kFormData2: case kFormRef2: case kFormStrx2: case kFormAddrx2:
        return 2;
    case kFormStrx3: case kFormAddrx3:
        return 3;
    case kFormData4: case kFormRef4: case kFormRefSup4: case kFormStrx4: case kFormAddrx4:
        return 4;
    case kFormData8: case kFormRef8: case kFormRefSig8: case kFormRefSup8:
        return 8;
    case kFormAddr:
        return s.addr_size;
    case kFormStrp: case kFormLineStrp: case kFormSecOffset: case kFormStrpSup:
    case kFormGnuRefAlt: case kFormGnuStrpAlt:
        return s.offset_size;
    case kFormRefAddr:  // address-sized in version 2, offset-sized later
        return s.version <= 2 ? s.addr_size : s.offset_size;
    default:
        return 0;
    }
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
    AttrValue v{};  // the rarer forms: read as usual
    return ReadForm(r, form, 0, shape, v);
}

bool IsStringForm(uint64_t form) {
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
    return form == kFormData1 || form == kFormData2 || form == kFormData4 || form == kFormData8 ||
           form == kFormUdata || form == kFormSdata || form == kFormImplicitConst;
}

bool IsUnitRefForm(uint64_t form) {
    return form == kFormRef1 || form == kFormRef2 || form == kFormRef4 || form == kFormRef8 ||
           form == kFormRefUdata;
}
