#include "lineinfo/budget.h"
#include "lineinfo/lineprogram.h"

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

// Steps over `count` entries of the given format; false on unknown forms.
static bool SkipEntries(ByteReader& r, const LineHeader& h, uint64_t format, uint8_t formatCount,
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
            if (f.bad || !ReadForm(r, form, 0, h.shape, v))
                return false;
        }
        if (r.pos == start)
            break;  // entries take no bytes: nothing more to step over
    }
    return !r.bad;
}

static bool ReadV5Tables(ByteReader& r, LineHeader& h)
{
    ReadFormat(r, h.dirFormat, h.dirFormatCount, h.dirCount);
    h.dirs = r.pos;
    if (!SkipEntries(r, h, h.dirFormat, h.dirFormatCount, h.dirCount))
        return false;
    ReadFormat(r, h.fileFormat, h.fileFormatCount, h.fileCount);
    h.files = r.pos;
    return !r.bad;
}

static bool ReadFields(ByteReader& r, LineHeader& h)
{
    h.shape.version = ReadU16(r);
    if (h.shape.version < 2 || h.shape.version > 5)
        return false;
    h.shape.addrSize = 8;
    if (h.shape.version >= 5) {
        h.shape.addrSize = ReadU8(r);
        ReadU8(r);  // segment selector size
        if (h.shape.addrSize != 4 && h.shape.addrSize != 8)
            return false;
    }
    uint64_t headerLength = ReadOffset(r, h.shape.offsetSize);
    if (r.bad || headerLength > Left(r))
        return false;
    h.program = r.pos + headerLength;
    h.minInstLength = ReadU8(r);
    h.maxOps = h.shape.version >= 4 ? ReadU8(r) : 1;
    ReadU8(r);  // defaultIsStmt
    h.lineBase = static_cast<int8_t>(ReadU8(r));
    h.lineRange = ReadU8(r);
    h.opcodeBase = ReadU8(r);
    if (r.bad || h.lineRange == 0 || h.maxOps == 0 || h.opcodeBase == 0)
        return false;
    h.opcodeLengths = r.pos;
    Skip(r, h.opcodeBase - 1u);
    if (h.shape.version >= 5)
        return ReadV5Tables(r, h);
    h.dirs = r.pos;
    return !r.bad;
}

bool ReadLineHeader(ByteSpan line, uint64_t offset, LineHeader& h, uint64_t& next)
{
    CountHeader();
    h = LineHeader{};
    next = line.size;
    ByteReader r = ReaderAt(line, offset);
    uint64_t len = ReadInitialLength(r, h.shape.offsetSize);
    // The smallest header is a version, a header length and five one-byte
    // fields. A program with no room for it is no program, and neither is
    // what follows it: the walk ends there.
    if (r.bad || len > Left(r) || len < 7u + h.shape.offsetSize)
        return false;
    h.end = r.pos + len;
    next = h.end;
    // Work on a reader cut at the unit's end, but keep section offsets.
    ByteReader u = MakeReader(line.data, static_cast<size_t>(h.end));
    SeekTo(u, r.pos);
    return ReadFields(u, h) && h.program <= h.end;
}
