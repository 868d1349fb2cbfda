// The unit headers of .debug_info and the line-program headers of
// .debug_line: each bad header is refused by the check it fails, and is
// good in every other respect, so no other check could refuse it first.
#include <gtest/gtest.h>

#include <string>

#include "dwarfbuilder.h"
#include "lineinfo/dwarf/dwarfcodes.h"
#include "lineinfo/dwarf/lineheader.h"
#include "lineinfo/dwarf/unitheader.h"

using namespace dw;

namespace {

Bytes WithByte(Bytes b, size_t at, uint8_t value)
{
    b.b[at] = value;
    return b;
}

// ---- Unit headers ----

// A unit of the given version and address size with one entry byte.
Bytes InfoUnit(uint16_t version, uint8_t unitType = UtCompile, uint8_t addrSize = 8)
{
    Bytes info;
    size_t u = BeginUnit(info, version, 0, unitType);
    info.b[version >= 5 ? 7 : 10] = addrSize;
    info.uleb(1);
    EndUnit(info, u);
    return info;
}

// Initial length `length`, then `body`.
Bytes Unit32(uint32_t length, const Bytes& body)
{
    Bytes b;
    b.u32(length).raw(body);
    return b;
}

struct UnitCase {
    const char* name;
    Bytes info;
    UnitRefusal why;
};

TEST(UnitHeader, EachCheckRefusesItsCase)
{
    Bytes v4body, v4wide, v5cut;
    v4body.u16(4).u32(0);                           // no address size: 6 bytes
    v4wide.u32(0xffffffff).u64(10).u16(4).u64(0);   // 64-bit, 10 bytes: one short of 3 + 8
    v5cut.u16(5).u8(UtCompile).u8(8).u8(0).u16(0);  // abbreviation offset cut to 3 bytes
    Bytes reserved, wideCut;
    reserved.u32(0xfffffff0).u64(0).u64(0);
    wideCut.u32(0xffffffff).u32(20);
    Bytes past = InfoUnit(4);
    past.patch32(0, static_cast<uint32_t>(past.size() - 4 + 1));
    const UnitCase cases[] = {
        {"three bytes", Bytes{{7, 0, 0}}, UnitRefusal::LengthUnreadable},
        {"reserved initial length", reserved, UnitRefusal::LengthUnreadable},
        {"64-bit length cut short", wideCut, UnitRefusal::LengthUnreadable},
        {"length one past the section", past, UnitRefusal::LengthPastEnd},
        {"length 6: no room for a version 4 header", Unit32(6, v4body), UnitRefusal::TooShortForHeader},
        {"64-bit length 10: no room for a header", v4wide, UnitRefusal::TooShortForHeader},
        {"version 1", WithByte(InfoUnit(4), 4, 1), UnitRefusal::UnknownVersion},
        {"version 6", WithByte(InfoUnit(5), 4, 6), UnitRefusal::UnknownVersion},
        {"type unit", InfoUnit(5, UtType), UnitRefusal::NotCompileUnit},
        {"skeleton unit", InfoUnit(5, UtSkeleton), UnitRefusal::NotCompileUnit},
        {"version 5 header cut in its abbreviation offset", Unit32(7, v5cut), UnitRefusal::HeaderCut},
        {"version 4 address size 2", InfoUnit(4, UtCompile, 2), UnitRefusal::BadAddressSize},
        {"version 5 address size 0", InfoUnit(5, UtCompile, 0), UnitRefusal::BadAddressSize},
        {"version 2", InfoUnit(2), UnitRefusal::None},
        {"version 4, 4-byte addresses", InfoUnit(4, UtCompile, 4), UnitRefusal::None},
        {"version 5 compile unit", InfoUnit(5), UnitRefusal::None},
        {"version 5 partial unit", InfoUnit(5, UtPartial), UnitRefusal::None},
    };
    for (const UnitCase& c : cases) {
        DebugImage d{};
        d.info = c.info.span();
        Unit u{};
        uint64_t next = 0;
        EXPECT_EQ(ReadUnitHeader(d, 0, u, next), c.why) << c.name;
        if (c.why == UnitRefusal::None) {
            EXPECT_EQ(u.firstEntry, c.info.size() - 1) << c.name;
        }
    }
}

// ---- Line-program headers ----

// Line units as the compilers write them: version 5 with its entry formats
// (the directory list at offset 30, its first text at 34, the file format
// at 49), or an older version (its opcode lengths at 16).
Bytes LineProgram(uint16_t version)
{
    LineLayout layout;
    layout.version = version;
    layout.dirs = {"build", "solver", "."};
    layout.files = {{"solver/main.cpp", 0}};
    Bytes program;
    Sequence(program, {{0x1000, 10}}, 0x1010, 0);
    return LineUnit(layout, program);
}

// The unit cut to end at `end`, its header length made 0 so that only the
// cut can refuse it.
Bytes CutAt(Bytes unit, size_t end)
{
    unit.b.resize(end);
    unit.patch32(0, static_cast<uint32_t>(end - 4));
    unit.patch32(unit.b[4] >= 5 ? 8 : 6, 0);
    return unit;
}

// A version 5 header whose directory list has one entry of the given form.
Bytes DirectoryOfForm(uint64_t form)
{
    Bytes h;
    h.u8(1).u8(1).u8(1).u8(-5 & 0xff).u8(14).u8(13);
    for (int i = 1; i < 13; ++i)
        h.u8(0);
    h.u8(1).uleb(LnctPath).uleb(form).uleb(1).u8('d').u8(0);
    h.u8(0).uleb(0);  // no file format, no files
    Bytes u;
    u.u32(0).u16(5).u8(8).u8(0).u32(static_cast<uint32_t>(h.size())).raw(h);
    u.patch32(0, static_cast<uint32_t>(u.size() - 4));
    return u;
}

// A 64-bit unit of `length` bytes: a version 2 header of header length 0
// whose fields are all 1.
Bytes WideLineUnit(uint64_t length)
{
    Bytes u;
    u.u32(0xffffffff).u64(length).u16(2).u64(0);
    while (u.size() < 12 + length)
        u.u8(1);
    return u;
}

struct LineCase {
    const char* name;
    Bytes line;
    LineRefusal why;
};

TEST(LineHeader, EachCheckRefusesItsCase)
{
    Bytes past = LineProgram(4), tooShort = LineProgram(4), longHeader = LineProgram(4);
    past.patch32(0, static_cast<uint32_t>(past.size() - 4 + 1));
    tooShort.patch32(0, 10);
    // The header length, read at 6, leaves end - 10 bytes.
    longHeader.patch32(6, static_cast<uint32_t>(longHeader.size() - 10 + 1));
    const LineCase cases[] = {
        {"three bytes", Bytes{{7, 0, 0}}, LineRefusal::LengthUnreadable},
        {"length one past the section", past, LineRefusal::LengthPastEnd},
        {"length 10: no room for a header", tooShort, LineRefusal::TooShortForHeader},
        {"64-bit length 14: no room for a header", WideLineUnit(14), LineRefusal::TooShortForHeader},
        {"version 1", WithByte(LineProgram(4), 4, 1), LineRefusal::UnknownVersion},
        {"version 6", WithByte(LineProgram(5), 4, 6), LineRefusal::UnknownVersion},
        {"version 5 address size 2", WithByte(LineProgram(5), 6, 2), LineRefusal::BadAddressSize},
        {"header length one past the unit", longHeader, LineRefusal::HeaderLengthPastEnd},
        {"cut before opcode_base", CutAt(LineProgram(4), 15), LineRefusal::HeaderCut},
        {"cut in the opcode lengths", CutAt(LineProgram(4), 18), LineRefusal::HeaderCut},
        {"version 5 cut before the directory format", CutAt(LineProgram(5), 30), LineRefusal::HeaderCut},
        {"version 5 cut in a directory", CutAt(LineProgram(5), 37), LineRefusal::HeaderCut},
        {"version 5 cut before the file format", CutAt(LineProgram(5), 49), LineRefusal::HeaderCut},
        {"line_range 0", WithByte(LineProgram(4), 14, 0), LineRefusal::ZeroLineRange},
        {"version 5 line_range 0", WithByte(LineProgram(5), 16, 0), LineRefusal::ZeroLineRange},
        {"maximum operations 0", WithByte(LineProgram(4), 11, 0), LineRefusal::ZeroMaxOps},
        {"opcode_base 0", WithByte(LineProgram(4), 15, 0), LineRefusal::ZeroOpcodeBase},
        {"directory of an unknown form", DirectoryOfForm(0x7f), LineRefusal::UnknownEntryForm},
        {"version 2", LineProgram(2), LineRefusal::None},
        {"version 3", LineProgram(3), LineRefusal::None},
        {"version 4", LineProgram(4), LineRefusal::None},
        {"version 5", LineProgram(5), LineRefusal::None},
        {"version 5, 4-byte addresses", WithByte(LineProgram(5), 6, 4), LineRefusal::None},
        {"directory of a known form", DirectoryOfForm(FormString), LineRefusal::None},
        {"the smallest unit", WithByte(CutAt(LineProgram(2), 15), 14, 1), LineRefusal::None},
        {"the smallest 64-bit unit", WideLineUnit(15), LineRefusal::None},
    };
    for (const LineCase& c : cases) {
        LineHeader h{};
        uint64_t next = 0;
        EXPECT_EQ(ReadLineHeader(c.line.span(), 0, h, next), c.why) << c.name;
    }
}

}  // namespace
