#include "lineinfo/answertext.h"
#include "lineinfo/dwarfcodes.h"
#include "lineinfo/lineinfo.h"
#include "lineinfo/lineprogram.h"
#include "lineinfo/routine.h"

// Line and source of target from the line program at `offset`; `strings`
// gives the string bases for the header's string forms.
static bool LineFrom(const Unit& strings, uint64_t offset, uint64_t target, LineAnswer& out) {
    LineHeader h{};
    uint64_t next = 0;
    LineRow row{};
    const ByteSpan line = strings.image->line;
    if (!ReadLineHeader(line, offset, h, next) || !FindRow(line, h, target, row)) return false;
    out.line = row.line > 0 && row.line <= INT32_MAX ? static_cast<int32_t>(row.line) : 0;
    FileName(strings, h, row.file, out.source);
    return true;
}

// Tries every line program, for code whose unit entry does not tell its ranges.
static void ScanLinePrograms(const DebugImage& d, uint64_t target, LineAnswer& out) {
    Unit strings{};
    strings.image = &d;
    uint64_t pos = 0;
    while (pos < d.line.size) {
        LineHeader h{};
        uint64_t next = 0;
        if (ReadLineHeader(d.line, pos, h, next)) {
            strings.shape = h.shape;
            if (LineFrom(strings, pos, target, out)) return;
        }
        if (next <= pos) return;
        pos = next;
    }
}

// Finds the compile unit covering target and answers from it.
static bool LookupInUnits(const DebugImage& d, uint64_t target, LineAnswer& out) {
    uint64_t pos = 0;
    while (pos < d.info.size) {
        Unit u{};
        uint64_t next = 0;
        EntryFacts e{};
        if (ReadUnitHeader(d, pos, u, next) && ReadUnitBases(u)) {
            ByteReader r = MakeReader(d.info.data, static_cast<size_t>(u.end));
            SeekTo(r, u.first_entry);
            if (ReadEntry(u, r, e) && EntryContains(u, e, target)) {
                FindRoutine(u, target, out.routine);
                if (e.stmt_list.form != 0 && LineFrom(u, e.stmt_list.u, target, out)) return true;
                return false;
            }
        }
        if (next <= pos) return false;
        pos = next;
    }
    return false;
}

bool LookupLine(const DebugImage& d, uint64_t address, LineAnswer& out) {
    ClearText(out.routine);
    ClearText(out.source);
    out.line = 0;
    if (!HasLineInfo(d)) return false;
    if (address == 0) return true;
    uint64_t target = address - 1;  // the call instruction before the return address
    if (!LookupInUnits(d, target, out)) ScanLinePrograms(d, target, out);
    return true;
}
