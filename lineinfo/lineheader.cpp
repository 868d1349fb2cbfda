#include "lineinfo/budget.h"
#include "lineinfo/lineprogram.h"

// Steps over a version 5 entry format (pairs of content type and form) and
// the entry count after it.
static void ReadFormat(ByteReader& r, uint64_t& format, uint8_t& format_count, uint64_t& count) {
    format_count = ReadU8(r);
    format = r.pos;
    for (unsigned i = 0; i < format_count && !r.bad; ++i) {
        ReadUleb(r);
        ReadUleb(r);
    }
    count = ReadUleb(r);
}

// Steps over `count` entries of the given format; false on unknown forms.
static bool SkipEntries(ByteReader& r, const LineHeader& h, uint64_t format, uint8_t format_count,
                        uint64_t count) {
    for (uint64_t i = 0; i < count && !r.bad; ++i) {
        size_t start = r.pos;
        ByteReader f = MakeReader(r.data, r.size);
        SeekTo(f, format);
        for (unsigned k = 0; k < format_count; ++k) {
            ReadUleb(f);
            uint64_t form = ReadUleb(f);
            AttrValue v{};
            if (f.bad || !ReadForm(r, form, 0, h.shape, v)) return false;
        }
        if (r.pos == start) break;  // entries take no bytes: nothing more to step over
    }
    return !r.bad;
}

static bool ReadV5Tables(ByteReader& r, LineHeader& h) {
    ReadFormat(r, h.dir_format, h.dir_format_count, h.dir_count);
    h.dirs = r.pos;
    if (!SkipEntries(r, h, h.dir_format, h.dir_format_count, h.dir_count)) return false;
    ReadFormat(r, h.file_format, h.file_format_count, h.file_count);
    h.files = r.pos;
    return !r.bad;
}

static bool ReadFields(ByteReader& r, LineHeader& h) {
    h.shape.version = ReadU16(r);
    if (h.shape.version < 2 || h.shape.version > 5) return false;
    h.shape.addr_size = 8;
    if (h.shape.version >= 5) {
        h.shape.addr_size = ReadU8(r);
        ReadU8(r);  // segment selector size
        if (h.shape.addr_size != 4 && h.shape.addr_size != 8) return false;
    }
    uint64_t header_length = ReadOffset(r, h.shape.offset_size);
    if (r.bad || header_length > Left(r)) return false;
    h.program = r.pos + header_length;
    h.min_inst_length = ReadU8(r);
    h.max_ops = h.shape.version >= 4 ? ReadU8(r) : 1;
    ReadU8(r);  // default_is_stmt
    h.line_base = static_cast<int8_t>(ReadU8(r));
    h.line_range = ReadU8(r);
    h.opcode_base = ReadU8(r);
    if (r.bad || h.line_range == 0 || h.max_ops == 0 || h.opcode_base == 0) return false;
    h.opcode_lengths = r.pos;
    Skip(r, h.opcode_base - 1u);
    if (h.shape.version >= 5) return ReadV5Tables(r, h);
    h.dirs = r.pos;
    return !r.bad;
}

bool ReadLineHeader(ByteSpan line, uint64_t offset, LineHeader& h, uint64_t& next) {
    CountHeader();
    h = LineHeader{};
    next = line.size;
    ByteReader r = ReaderAt(line, offset);
    uint64_t len = ReadInitialLength(r, h.shape.offset_size);
    // The smallest header is a version, a header length and five one-byte
    // fields. A program with no room for it is no program, and neither is
    // what follows it: the walk ends there.
    if (r.bad || len > Left(r) || len < 7u + h.shape.offset_size) return false;
    h.end = r.pos + len;
    next = h.end;
    // Work on a reader cut at the unit's end, but keep section offsets.
    ByteReader u = MakeReader(line.data, static_cast<size_t>(h.end));
    SeekTo(u, r.pos);
    return ReadFields(u, h) && h.program <= h.end;
}
