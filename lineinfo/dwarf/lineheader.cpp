#include "lineinfo/dwarf/lineheader.h"
#include "lineinfo/dwarf/budget.h"

// Steps over a version 5 entry format (pairs of content type and form) and
// the entry count after it.
static void ReadFormat(ByteReader& r, uint64_t& format, uint8_t& formatCount, uint64_t& count)
{
    formatCount = ReadU8(r);
    format = r.pos;
    for (unsigned i = 0; i < formatCount && !r.bad; ++i) {
        ReadUleb(r);
        ReadUleb(r);
    }
    count = ReadUleb(r);
}

// Steps over `count` entries of the given format.
static LineRefusal SkipEntries(ByteReader& r, const LineHeader& h, uint64_t format, uint8_t formatCount,
                               uint64_t count)
{
    for (uint64_t i = 0; i < count && !r.bad; ++i) {
        size_t start = r.pos;
        ByteReader f = MakeReader(r.data, r.size);
        SeekTo(f, format);
        for (unsigned k = 0; k < formatCount; ++k) {
            ReadUleb(f);
            uint64_t form = ReadUleb(f);
            AttrValue v{};
            if (f.bad)
                return LineRefusal::HeaderCut;  // cannot happen: ReadFormat read the same bytes whole
            if (!ReadForm(r, form, 0, h.shape, v))
                return r.bad ? LineRefusal::HeaderCut : LineRefusal::UnknownEntryForm;
        }
        if (r.pos == start)
            break;  // entries take no bytes: nothing more to step over
    }
    // Bad here only when ReadFormat was cut, which ReadV5Tables refuses all the same.
    return r.bad ? LineRefusal::HeaderCut : LineRefusal::None;
}

static LineRefusal ReadV5Tables(ByteReader& r, LineHeader& h)
{
    ReadFormat(r, h.dirFormat, h.dirFormatCount, h.dirCount);
    h.dirs = r.pos;
    LineRefusal why = SkipEntries(r, h, h.dirFormat, h.dirFormatCount, h.dirCount);
    if (why != LineRefusal::None)
        return why;
    ReadFormat(r, h.fileFormat, h.fileFormatCount, h.fileCount);
    h.files = r.pos;
    return r.bad ? LineRefusal::HeaderCut : LineRefusal::None;
}

// The version and, for version 5, the address size.
static LineRefusal ReadVersion(ByteReader& r, LineHeader& h)
{
    h.shape.version = ReadU16(r);
    if (h.shape.version < 2 || h.shape.version > 5)
        return LineRefusal::UnknownVersion;
    h.shape.addrSize = 8;
    if (h.shape.version >= 5) {
        h.shape.addrSize = ReadU8(r);
        ReadU8(r);  // segment selector size
        if (h.shape.addrSize != 4 && h.shape.addrSize != 8)
            return LineRefusal::BadAddressSize;
    }
    return LineRefusal::None;
}

static LineRefusal ReadFields(ByteReader& r, LineHeader& h)
{
    if (LineRefusal why = ReadVersion(r, h); why != LineRefusal::None)
        return why;
    uint64_t headerLength = ReadOffset(r, h.shape.offsetSize);
    if (r.bad)
        return LineRefusal::HeaderCut;  // cannot happen: the unit's length leaves room for it
    if (headerLength > Left(r))
        return LineRefusal::HeaderLengthPastEnd;  // ReadLineHeader's last check refuses it again
    h.program = r.pos + headerLength;
    h.minInstLength = ReadU8(r);
    h.maxOps = h.shape.version >= 4 ? ReadU8(r) : 1;
    ReadU8(r);  // defaultIsStmt
    h.lineBase = static_cast<int8_t>(ReadU8(r));
    h.lineRange = ReadU8(r);
    h.opcodeBase = ReadU8(r);
    if (r.bad)
        return LineRefusal::HeaderCut;
    if (h.lineRange == 0)
        return LineRefusal::ZeroLineRange;
    if (h.maxOps == 0)
        return LineRefusal::ZeroMaxOps;
    if (h.opcodeBase == 0)
        return LineRefusal::ZeroOpcodeBase;
    h.opcodeLengths = r.pos;
    Skip(r, h.opcodeBase - 1u);
    if (h.shape.version >= 5)
        return ReadV5Tables(r, h);
    h.dirs = r.pos;
    return r.bad ? LineRefusal::HeaderCut : LineRefusal::None;
}

LineRefusal ReadLineHeader(ByteSpan line, uint64_t offset, LineHeader& h, uint64_t& next)
{
    CountHeader();
    h = LineHeader{};
    next = line.size;
    ByteReader r = ReaderAt(line, offset);
    uint64_t len = ReadInitialLength(r, h.shape.offsetSize);
    // The smallest header is a version, a header length and five one-byte
    // fields. A program with no room for it is no program, and neither is
    // what follows it: the walk ends there.
    if (r.bad)
        return LineRefusal::LengthUnreadable;
    if (len > Left(r))
        return LineRefusal::LengthPastEnd;
    if (len < 7u + h.shape.offsetSize)
        return LineRefusal::TooShortForHeader;
    h.end = r.pos + len;
    next = h.end;
    // Work on a reader cut at the unit's end, but keep section offsets.
    ByteReader u = MakeReader(line.data, static_cast<size_t>(h.end));
    SeekTo(u, r.pos);
    if (LineRefusal why = ReadFields(u, h); why != LineRefusal::None)
        return why;
    if (h.program > h.end)
        return LineRefusal::HeaderLengthPastEnd;  // cannot happen: ReadFields kept it within the unit
    return LineRefusal::None;
}
