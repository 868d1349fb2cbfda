#include "lineinfo/debugfile/altlink.h"

#include "lineinfo/bytes/bytereader.h"

static AltRefusal FromAltLink(ByteSpan s, AltLink& out)
{
    ByteReader r = MakeReader(s);
    size_t n = 0;
    const char* path = ReadCString(r, n);
    if (r.bad)
        return AltRefusal::PathUnended;
    if (Left(r) == 0)
        return AltRefusal::NoBuildId;
    out = AltLink{path, n, ByteSpan{s.data + r.pos, s.size - r.pos}};
    return AltRefusal::None;
}

static AltRefusal FromSup(ByteSpan s, AltLink& out)
{
    ByteReader r = MakeReader(s);
    uint16_t version = ReadU16(r);
    uint8_t supplementary = ReadU8(r);
    if (r.bad)
        return AltRefusal::SupCut;
    if (version != 5)
        return AltRefusal::SupVersion;
    if (supplementary != 0)
        return AltRefusal::SupIsSupplementary;
    size_t n = 0;
    const char* path = ReadCString(r, n);
    if (r.bad)
        return AltRefusal::PathUnended;
    uint64_t size = ReadUleb(r);
    if (r.bad || size > Left(r))
        return AltRefusal::SupCut;
    if (size == 0)
        return AltRefusal::NoBuildId;
    out = AltLink{path, n, ByteSpan{s.data + r.pos, static_cast<size_t>(size)}};
    return AltRefusal::None;
}

AltRefusal ReadAltLink(const DebugImage& d, AltLink& out)
{
    out = AltLink{};
    if (d.altlink.size != 0)
        return FromAltLink(d.altlink, out);
    if (d.sup.size != 0)
        return FromSup(d.sup, out);
    return AltRefusal::NoLink;
}

AltRefusal CheckAltFile(const uint8_t* data, size_t size, const AltLink& link, DebugImage& out)
{
    if (!ReadAnyImage(data, size, out))
        return AltRefusal::NotImage;
    DebugImage named{};
    named.buildId = link.buildId;
    if (!SameBuildId(out, named))
        return AltRefusal::OtherBuildId;
    if (out.info.size == 0 && out.packed[InfoSlot].packing == Packing::None)
        return AltRefusal::NoEntries;
    return AltRefusal::None;
}
