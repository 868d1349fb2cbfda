/*
 * Encodes a one-unit program's abbreviation table, entries and line program into byte buffers,
 * which the resulting DebugImage only views, so the buffers must outlive it.
 */
#include "oneroutine.h"

#include "lineinfo/dwarf/dwarfcodes.h"

using namespace dw;

namespace {

void Variables(Bytes& abbrev, const std::vector<uint64_t>& codes)
{
    for (uint64_t code : codes)
        AbbrevDecl(abbrev, code, 0x34, false, {{AtName, FormString}});
}

}  // namespace

OneRoutineImage OneRoutineOf(const OneRoutine& r)
{
    OneRoutineImage m;
    Variables(m.abbrev, r.declaredAhead);
    AbbrevDecl(m.abbrev, r.unitCode, TagCompileUnit, true,
               {{AtStmtList, FormSecOffset}, {AtLowPc, FormAddr}, {AtHighPc, FormData8}});
    Variables(m.abbrev, r.declaredBetween);
    AbbrevDecl(m.abbrev, r.routineCode, TagSubprogram, false,
               {{AtName, FormString}, {AtLowPc, FormAddr}, {AtHighPc, FormData4}});
    AbbrevEnd(m.abbrev);
    size_t u = BeginUnit(m.info, r.version, 0);
    // Values carry no tags, so they must follow the declared order: line offset 0, low bound
    // 0x1000, size 0x100, hence end 0x1100.
    m.info.uleb(r.unitCode).u32(0).u64(0x1000).u64(0x100);
    // Only a name follows the code, so it must be one from declaredAhead or declaredBetween.
    if (r.otherEntry != 0)
        m.info.uleb(r.otherEntry).str("other");
    m.info.uleb(r.routineCode).str(r.name).u64(0x1000).u32(0x100);
    // Code 0 closes the unit's list of children.
    m.info.uleb(0);
    EndUnit(m.info, u);
    LineLayout layout;
    layout.dirs = {"build"};
    layout.files = {{"solver/main.cpp", 0}};
    Bytes program;
    Sequence(program, {{0x1000, 10}, {0x1010, 11}}, 0x1100, 0);
    m.line = LineUnit(layout, program);
    return m;
}

DebugImage OneRoutineImage::Image() const
{
    DebugImage d{};
    d.line = line.span();
    d.info = info.span();
    d.abbrev = abbrev.span();
    return d;
}
