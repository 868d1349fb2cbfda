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

// The fields of a .debug_sup: version 5, whether this image is itself the
// shared file, a zero-ended path, then the checksum's size and bytes.
struct SupFields {
    bool supplementary;
    const char* path;
    size_t pathlen;
    ByteSpan checksum;
};

static AltRefusal ReadSup(ByteSpan s, SupFields& out)
{
    ByteReader r = MakeReader(s);
    uint16_t version = ReadU16(r);
    uint8_t supplementary = ReadU8(r);
    if (r.bad)
        return AltRefusal::SupCut;
    if (version != 5)
        return AltRefusal::SupVersion;
    out.supplementary = supplementary != 0;
    out.path = ReadCString(r, out.pathlen);
    if (r.bad)
        return AltRefusal::PathUnended;
    uint64_t size = ReadUleb(r);
    if (r.bad || size > Left(r))
        return AltRefusal::SupCut;
    if (size == 0)
        return AltRefusal::NoBuildId;
    out.checksum = ByteSpan{s.data + r.pos, static_cast<size_t>(size)};
    return AltRefusal::None;
}

static AltRefusal FromSup(ByteSpan s, AltLink& out)
{
    SupFields f{};
    AltRefusal why = ReadSup(s, f);
    if (why == AltRefusal::None && f.supplementary)
        why = AltRefusal::SupIsSupplementary;
    if (why == AltRefusal::None)
        out = AltLink{f.path, f.pathlen, f.checksum};
    return why;
}

// Whether the shared file's own .debug_sup (the one that says it is the
// shared file) carries the checksum the link names: DWARF 5's form, where
// the shared file need carry no build ID.
static bool SupChecksumMatches(const DebugImage& d, ByteSpan named)
{
    SupFields f{};
    if (d.sup.size == 0 || ReadSup(d.sup, f) != AltRefusal::None || !f.supplementary)
        return false;
    if (f.checksum.size != named.size)
        return false;
    for (size_t i = 0; i < named.size; i++)
        if (f.checksum.data[i] != named.data[i])
            return false;
    return true;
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
    if (!SameBuildId(out, named) && !SupChecksumMatches(out, link.buildId))
        return AltRefusal::OtherBuildId;
    if (out.info.size == 0 && out.packed[InfoSlot].packing == Packing::None)
        return AltRefusal::NoEntries;
    return AltRefusal::None;
}
