/*
 * Assembles DWARF line, abbreviation and unit data byte by byte. Bytes appends little-endian
 * integers, LEB128 numbers and strings, and most of its methods return the object so that calls
 * chain. The free functions build on it: opcodes form a program that LineUnit puts behind a
 * header, while BeginUnit and EndUnit bracket the entries of a unit. Lengths known only at the end
 * are written as zero and patched afterwards.
 */
#include "dwarfbuilder.h"

static Bytes& Put(Bytes& b, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
}

Bytes& Bytes::u8(uint64_t v)
{
    return Put(*this, v, 1);
}
Bytes& Bytes::u16(uint64_t v)
{
    return Put(*this, v, 2);
}
Bytes& Bytes::u32(uint64_t v)
{
    return Put(*this, v, 4);
}
Bytes& Bytes::u64(uint64_t v)
{
    return Put(*this, v, 8);
}
Bytes& Bytes::uleb(uint64_t v)
{
    // Testing after the byte makes zero still take one byte. 300 becomes 0xAC 0x02.
    do {
        uint8_t c = v & 0x7f;
        v >>= 7;
        b.push_back(static_cast<uint8_t>(c | (v ? 0x80 : 0)));
    } while (v);
    return *this;
}
Bytes& Bytes::sleb(int64_t v)
{
    bool more = true;
    while (more) {
        uint8_t c = v & 0x7f;
        v >>= 7;
        // Ends once the rest is pure sign and bit 6 of this byte shows the same sign. 64 has bit 6
        // set, so it needs a second byte, 0xC0 0x00, while -1 fits in 0x7F.
        more = !((v == 0 && !(c & 0x40)) || (v == -1 && (c & 0x40)));
        b.push_back(static_cast<uint8_t>(c | (more ? 0x80 : 0)));
    }
    return *this;
}
Bytes& Bytes::str(const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    return *this;
}
Bytes& Bytes::raw(const Bytes& other)
{
    b.insert(b.end(), other.b.begin(), other.b.end());
    return *this;
}
// Overwrites four bytes already appended; the position is not checked.
void Bytes::patch32(size_t at, uint32_t v)
{
    for (unsigned i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

static void LineTables(Bytes& h, const LineLayout& s)
{
    if (s.version >= 5 && s.bare_file_count) {
        // With no entry formats, the entries take no bytes, so a few bytes can announce any number
        // of directories and files.
        h.u8(0).uleb(s.bare_dir_count).u8(0).uleb(s.bare_file_count);
        return;
    }
    if (s.version >= 5) {
        h.u8(1).uleb(1).uleb(0x08);  // path as inline string
        h.uleb(s.dirs.size());
        for (const auto& d : s.dirs)
            h.str(d);
        h.u8(2).uleb(1).uleb(0x08).uleb(2).uleb(0x0f);  // path, directory index
        h.uleb(s.files.size());
        for (const auto& f : s.files)
            h.str(f.first).uleb(f.second);
        return;
    }
    // Before version 5 a zero byte ends each list, so an empty name would end it early. The two
    // zeros after the directory index are the file's time and size.
    for (const auto& d : s.dirs)
        h.str(d);
    h.u8(0);
    for (const auto& f : s.files)
        h.str(f.first).uleb(f.second).uleb(0).uleb(0);
    h.u8(0);
}

Bytes LineUnit(const LineLayout& s, const Bytes& program)
{
    // The header's tail is built apart because its size is written in front of it.
    Bytes h;
    h.u8(s.min_inst);
    if (s.version >= 4)
        h.u8(s.maxOps);
    h.u8(1).u8(static_cast<uint8_t>(s.lineBase)).u8(s.lineRange).u8(s.opcodeBase);
    static const uint8_t LengthTable[] = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};
    // Opcodes 1 to 12 take their operand counts from the table, later ones from
    // extra_opcode_lengths, where opcode 13 is entry 0; at() throws if that list is too short.
    for (int i = 1; i < s.opcodeBase; ++i)
        h.u8(i <= 12 ? LengthTable[i - 1] : s.extra_opcode_lengths.at(static_cast<size_t>(i - 13)));
    LineTables(h, s);
    Bytes u;
    u.u32(0).u16(s.version);
    if (s.version >= 5)
        u.u8(8).u8(0);
    u.u32(static_cast<uint32_t>(h.size())).raw(h).raw(program);
    // The unit length does not count its own four bytes.
    u.patch32(0, static_cast<uint32_t>(u.size() - 4));
    return u;
}

void OpSetAddress(Bytes& p, uint64_t a)
{
    // An extended opcode: zero, then the length 9 for the opcode byte and the 8 address bytes.
    p.u8(0).uleb(9).u8(2).u64(a);
}
void OpAdvancePc(Bytes& p, uint64_t n)
{
    p.u8(2).uleb(n);
}
void OpAdvanceLine(Bytes& p, int64_t n)
{
    p.u8(3).sleb(n);
}
void OpSetFile(Bytes& p, uint64_t f)
{
    p.u8(4).uleb(f);
}
void OpCopy(Bytes& p)
{
    p.u8(1);
}
void OpEndSequence(Bytes& p)
{
    p.u8(0).uleb(1).u8(1);
}

// Rows must be non-empty, or at(0) throws, and ascend in address, as the unsigned difference would
// wrap. Rows {0x100, 5} and {0x108, 3} with end 0x110 advance by 0 and +4, by 8 and -2, then by 8
// to the end. Address steps equal bytes when min_inst is 1.
void Sequence(Bytes& p, const std::vector<std::pair<uint64_t, int>>& rows, uint64_t end, uint64_t file)
{
    OpSetAddress(p, rows.at(0).first);
    OpSetFile(p, file);
    uint64_t at = rows[0].first;
    // A line program's line register starts at 1, so the first advance is relative to that.
    int line = 1;
    for (const auto& r : rows) {
        OpAdvancePc(p, r.first - at);
        OpAdvanceLine(p, r.second - line);
        OpCopy(p);
        at = r.first;
        line = r.second;
    }
    OpAdvancePc(p, end - at);
    OpEndSequence(p);
}

void AbbrevDecl(Bytes& a, uint64_t code, uint64_t tag, bool children,
                const std::vector<std::pair<uint64_t, uint64_t>>& attrs)
{
    a.uleb(code).uleb(tag).u8(children ? 1 : 0);
    for (const auto& s : attrs)
        a.uleb(s.first).uleb(s.second);
    // A pair of zeros ends the attribute list; the table itself ends with the zero code from
    // AbbrevEnd.
    a.uleb(0).uleb(0);
}
void AbbrevEnd(Bytes& a)
{
    a.uleb(0);
}

// Version 5 puts the unit type and address size before the abbreviation offset; earlier versions
// put the address size after it. The returned start must go to EndUnit once the entries are
// written, to fill in the length.
size_t BeginUnit(Bytes& info, uint16_t version, uint64_t abbrevOffset, uint8_t unitType)
{
    size_t start = info.size();
    info.u32(0).u16(version);
    if (version >= 5)
        info.u8(unitType).u8(8).u32(abbrevOffset);
    else
        info.u32(abbrevOffset).u8(8);
    return start;
}
void EndUnit(Bytes& info, size_t start)
{
    info.patch32(start, static_cast<uint32_t>(info.size() - start - 4));
}
