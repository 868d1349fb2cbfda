#include "crafted.h"

#include "lineinfo/dwarf/dwarfcodes.h"

using namespace dw;

namespace {

constexpr uint64_t CodeBase = 0x100000;  // code of the first unit
constexpr uint64_t UnitSpan = 0x1000;    // code bytes per unit
constexpr uint64_t RoutineSpan = 0x10;   // code bytes per routine

// One line program with a row every 8 bytes of [CodeBase, end).
Bytes LineFor(uint64_t end)
{
    LineLayout layout;
    layout.dirs = {"build"};
    layout.files = {{"solver/main.cpp", 0}};
    Bytes program;
    std::vector<std::pair<uint64_t, int>> rows;
    for (uint64_t a = CodeBase; a < end && rows.size() < 1000; a += (end - CodeBase) / 1000 + 1)
        rows.push_back({a, static_cast<int>(rows.size() + 1)});
    Sequence(program, rows, end, 0);
    return LineUnit(layout, program);
}

struct Codes {
    uint64_t unit, routine;
};

// A table whose last two declarations are the unit's and the routine's.
Codes Table(Bytes& abbrev, uint64_t first, int decls)
{
    for (int i = 0; i < decls - 2; ++i)
        AbbrevDecl(abbrev, first + static_cast<uint64_t>(i), 0x34, false,
                   {{AtName, FormString}, {0x49, FormRef4}});
    Codes c{first + static_cast<uint64_t>(decls) - 2, first + static_cast<uint64_t>(decls) - 1};
    AbbrevDecl(abbrev, c.unit, TagCompileUnit, true,
               {{AtStmtList, FormSecOffset}, {AtLowPc, FormAddr}, {AtHighPc, FormData8}});
    AbbrevDecl(abbrev, c.routine, TagSubprogram, false,
               {{AtName, FormString}, {AtLowPc, FormAddr}, {AtHighPc, FormData4}});
    AbbrevEnd(abbrev);
    return c;
}

// A unit at `low` of `span` code bytes holding routines every RoutineSpan.
void Unit(Bytes& info, uint64_t table, Codes c, uint64_t low, uint64_t span = UnitSpan)
{
    size_t u = BeginUnit(info, 5, table);
    info.uleb(c.unit).u32(0).u64(low).u64(span);
    for (uint64_t a = low; a < low + span; a += RoutineSpan)
        info.uleb(c.routine).str("r").u64(a).u32(RoutineSpan);
    info.uleb(0);
    EndUnit(info, u);
}

// The line program over the code [CodeBase, end) and four return
// addresses spread over it.
void CoverCode(CraftedImage& m, uint64_t end)
{
    m.line = LineFor(end);
    uint64_t step = (end - CodeBase) / 4;
    for (int i = 0; i < 4; ++i)
        m.targets.push_back(CodeBase + step * static_cast<uint64_t>(i) + step / 2 + 1);
}

}  // namespace

DebugImage CraftedImage::Image() const
{
    DebugImage d{};
    d.line = line.span();
    d.info = info.span();
    d.abbrev = abbrev.span();
    d.ranges = ranges.span();
    return d;
}

CraftedImage NormalImage(size_t size)
{
    CraftedImage m;
    uint64_t low = CodeBase;
    while (m.DebugSize() < size) {
        uint64_t table = m.abbrev.size();
        Unit(m.info, table, Table(m.abbrev, 1, 3), low);
        low += UnitSpan;
    }
    CoverCode(m, low);
    return m;
}

CraftedImage OneUnitImage(size_t size)
{
    CraftedImage m;
    Codes c = Table(m.abbrev, 1, 3);
    // About 15 bytes of entry per routine, and a line row every 1000th.
    uint64_t span = (size / 15) * RoutineSpan;
    Unit(m.info, 0, c, CodeBase, span);
    CoverCode(m, CodeBase + span);
    return m;
}

CraftedImage SharedTablesImage(size_t size, int tables, int decls)
{
    CraftedImage m;
    std::vector<std::pair<uint64_t, Codes>> t;
    for (int i = 0; i < tables; ++i) {
        uint64_t at = m.abbrev.size();
        t.push_back({at, Table(m.abbrev, 1024, decls)});
    }
    uint64_t low = CodeBase;
    for (size_t n = 0; m.DebugSize() < size; ++n) {
        Unit(m.info, t[n % t.size()].first, t[n % t.size()].second, low);
        low += UnitSpan;
    }
    CoverCode(m, low);
    return m;
}

CraftedImage SharedRangesImage(size_t size)
{
    CraftedImage m;
    AbbrevDecl(m.abbrev, 1, TagCompileUnit, true,
               {{AtStmtList, FormSecOffset}, {AtLowPc, FormAddr}, {AtHighPc, FormData8}});
    AbbrevDecl(m.abbrev, 2, TagSubprogram, false, {{AtName, FormString}, {AtRanges, FormSecOffset}});
    AbbrevDecl(m.abbrev, 3, TagSubprogram, false,
               {{AtName, FormString}, {AtLowPc, FormAddr}, {AtHighPc, FormData4}});
    AbbrevEnd(m.abbrev);
    // Half the data is one list of pairs far from the code, ended by (0, 0).
    while (m.ranges.size() < size / 2)
        m.ranges.u64(0x10).u64(0x20);
    m.ranges.u64(0).u64(0);
    size_t u = BeginUnit(m.info, 4, 0);
    m.info.uleb(1).u32(0).u64(CodeBase).u64(UnitSpan);
    while (m.DebugSize() + 64 < size)
        m.info.uleb(2).str("r").u32(0);
    m.info.uleb(3).str("found").u64(CodeBase).u32(UnitSpan);
    m.info.uleb(0);
    EndUnit(m.info, u);
    CoverCode(m, CodeBase + UnitSpan);
    return m;
}
