#include "lineinfo/debugfile/debuglink.h"
#include "lineinfo/dwarf/abbrev.h"
#include "lineinfo/dwarf/budget.h"
#include "lineinfo/dwarf/cuttext.h"
#include "lineinfo/dwarf/dwarfcodes.h"
#include "lineinfo/dwarf/findrow.h"
#include "lineinfo/dwarf/linefiles.h"
#include "lineinfo/dwarf/lineheader.h"
#include "lineinfo/dwarf/routine.h"
#include "lineinfo/lineinfo.h"

// Line and source of target from the line program at `offset`; `strings`
// gives the string bases for the header's string forms.
static bool LineFrom(const Unit& strings, uint64_t offset, uint64_t target, LineAnswer& out)
{
    LineHeader h{};
    uint64_t next = 0;
    LineRow row{};
    const ByteSpan line = strings.image->line;
    if (ReadLineHeader(line, offset, h, next) != LineRefusal::None || !FindRow(line, h, target, row))
        return false;
    out.line = row.line > 0 && row.line <= INT32_MAX ? static_cast<int32_t>(row.line) : 0;
    FileName(strings, h, row.file, out.source);
    return true;
}

// Tries every line program, for code whose unit entry does not tell its ranges.
static bool ScanLinePrograms(const DebugImage& d, uint64_t target, LineAnswer& out)
{
    Unit strings{};
    strings.image = &d;
    uint64_t pos = 0;
    while (pos < d.line.size) {
        LineHeader h{};
        uint64_t next = 0;
        if (ReadLineHeader(d.line, pos, h, next) == LineRefusal::None) {
            strings.shape = h.shape;
            if (LineFrom(strings, pos, target, out))
                return true;
        }
        if (next <= pos)
            return false;
        pos = next;
    }
    return false;
}

// What the unit entries tell about target.
enum class UnitAnswer {
    Found,    // a unit covers target and its line program gave the line
    NotHere,  // every unit was read and none covers target
    Unknown,  // some unit could not be ruled out: only the line programs can tell
};

// Finds the compile unit covering target and answers from it; the routine
// is filled in whenever a unit covers target.
static UnitAnswer LookupInUnits(const DebugImage& d, uint64_t target, LineAnswer& out)
{
    UnitAnswer answer = d.info.size == 0 ? UnitAnswer::Unknown : UnitAnswer::NotHere;
    uint64_t pos = 0;
    while (pos < d.info.size) {
        Unit u{};
        uint64_t next = 0;
        EntryFacts e{};
        bool known = ReadUnitHeader(d, pos, u, next) == UnitRefusal::None && ReadUnitBases(u);
        ByteReader r = MakeReader(d.info.data, static_cast<size_t>(u.end));
        SeekTo(r, u.firstEntry);
        known = known && ReadEntry(u, r, e);
        if (known && EntryContains(u, e, target)) {
            FindRoutine(u, target, out.routine);
            if (e.stmtList.form != 0 && LineFrom(u, e.stmtList.u, target, out))
                return UnitAnswer::Found;
            return UnitAnswer::Unknown;
        }
        // Type units hold no code; a unit entry with a line program but no
        // ranges, or one that cannot be read, might cover target.
        bool types = u.unitType == dw::UtType || u.unitType == dw::UtSplitType;
        bool has_code = e.ranges.form != 0 || (e.lowPc.form != 0 && e.highPc.form != 0);
        if ((!known && !types) || (known && !has_code && e.stmtList.form != 0))
            answer = UnitAnswer::Unknown;
        if (next <= pos)
            return UnitAnswer::Unknown;
        pos = next;
    }
    return answer;
}

// True when at least one line program's header can be read.
static bool AnyLineProgram(const ByteSpan line)
{
    uint64_t pos = 0;
    while (pos < line.size) {
        LineHeader h{};
        uint64_t next = 0;
        if (ReadLineHeader(line, pos, h, next) == LineRefusal::None)
            return true;
        if (next <= pos)
            return false;
        pos = next;
    }
    return false;
}

// Clears the answer; false when the line table is unusable as a whole: none
// of its programs can be read.
static bool StartAnswer(const DebugImage& d, LineAnswer& out)
{
    ClearText(out.routine);
    ClearText(out.source);
    out.line = 0;
    return HasLineInfo(d) && AnyLineProgram(d.line);
}

bool LookupCode(const DebugImage& d, uint64_t instruction, LineAnswer& out)
{
    if (!StartAnswer(d, out))
        return false;
    ForgetAbbrevIndex();
    StartBudget(d);
    if (LookupInUnits(d, instruction, out) == UnitAnswer::Unknown)
        ScanLinePrograms(d, instruction, out);
    return true;
}

bool LookupLine(const DebugImage& d, uint64_t address, LineAnswer& out)
{
    if (address == 0)
        return StartAnswer(d, out);
    return LookupCode(d, address - 1, out);  // the call instruction before the return address
}
