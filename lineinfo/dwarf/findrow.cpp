// Runs a line program to the row that holds an address: the state machine
// of special, standard and extended opcodes.
#include "lineinfo/dwarf/findrow.h"
#include "lineinfo/dwarf/dwarfcodes.h"
#include "lineinfo/dwarf/formvalues.h"
#include "lineinfo/dwarf/lineheader.h"

using namespace dw;

namespace {

struct LineState {
    uint64_t address;
    uint64_t opIndex;
    uint64_t file;
    uint64_t line;  // kept unsigned so damaged advances wrap instead of overflowing
};

// The search: the previous row of the current sequence, and the answer.
struct RowSearch {
    uint64_t target;
    bool havePrev;
    bool discarded;  // the sequence starts at 0 or a tombstone: dropped code
    uint64_t prevAddress;
    LineRow prev;
    bool found;
    LineRow row;
};

void ResetState(LineState& s)
{
    s = LineState{0, 0, 1, 1};
}

void AdvanceOps(const LineHeader& h, LineState& s, uint64_t ops)
{
    if (h.maxOps == 1) {
        s.address += h.minInstLength * ops;
        return;
    }
    uint64_t total = s.opIndex + ops;
    s.address += h.minInstLength * (total / h.maxOps);
    s.opIndex = total % h.maxOps;
}

void EmitRow(const LineHeader& h, const LineState& s, RowSearch& q, bool endSequence)
{
    if (!q.havePrev)
        q.discarded = IsDiscardedStart(s.address, h.shape.addrSize);
    if (q.havePrev && !q.discarded && q.prevAddress <= q.target && q.target < s.address) {
        q.found = true;
        q.row = q.prev;
    }
    q.havePrev = !endSequence;
    q.prevAddress = s.address;
    q.prev = LineRow{s.file, static_cast<int64_t>(s.line)};
}

void Extended(ByteReader& r, const LineHeader& h, LineState& s, RowSearch& q)
{
    uint64_t len = ReadUleb(r);
    ByteReader op = ReadChild(r, len);
    if (op.bad || len == 0)
        return;
    uint8_t code = ReadU8(op);
    if (code == LneEndSequence) {
        EmitRow(h, s, q, true);
        ResetState(s);
    } else if (code == LneSetAddress && Left(op) <= 8) {
        s.address = ReadUN(op, static_cast<unsigned>(Left(op)));
        s.opIndex = 0;
    }
    // Other extended opcodes (file definitions, discriminators, vendor
    // codes) do not change the address or line; their bytes are skipped.
}

void Standard(ByteReader& r, const LineHeader& h, uint8_t op, LineState& s, RowSearch& q)
{
    switch (op) {
    case LnsCopy: EmitRow(h, s, q, false); return;
    case LnsAdvancePc: AdvanceOps(h, s, ReadUleb(r)); return;
    case LnsAdvanceLine: s.line += static_cast<uint64_t>(ReadSleb(r)); return;
    case LnsSetFile: s.file = ReadUleb(r); return;
    case LnsConstAddPc: AdvanceOps(h, s, (255u - h.opcodeBase) / h.lineRange); return;
    case LnsFixedAdvancePc:
        s.address += ReadU16(r);
        s.opIndex = 0;
        return;
    case LnsNegateStmt:
    case LnsSetBasicBlock:
    case LnsSetPrologueEnd:
    case LnsSetEpilogueBegin: return;
    default: break;
    }
    // Column, ISA and unknown opcodes: skip the operands the header declares.
    ByteReader lengths = MakeReader(r.data, r.size);
    SeekTo(lengths, h.opcodeLengths + op - 1u);
    uint8_t n = ReadU8(lengths);
    for (unsigned i = 0; i < n && !r.bad; ++i)
        ReadUleb(r);
}

void Special(const LineHeader& h, uint8_t op, LineState& s, RowSearch& q)
{
    unsigned adjusted = op - h.opcodeBase;
    AdvanceOps(h, s, adjusted / h.lineRange);
    s.line += static_cast<uint64_t>(h.lineBase + static_cast<int64_t>(adjusted % h.lineRange));
    EmitRow(h, s, q, false);
}

}  // namespace

bool FindRow(ByteSpan line, const LineHeader& h, uint64_t target, LineRow& row)
{
    ByteReader r = MakeReader(line.data, h.end <= line.size ? static_cast<size_t>(h.end) : 0);
    SeekTo(r, h.program);
    LineState s{};
    ResetState(s);
    RowSearch q{};
    q.target = target;
    while (!AtEnd(r) && !q.found) {
        uint8_t op = ReadU8(r);
        if (op >= h.opcodeBase) {
            Special(h, op, s, q);
        } else if (op == 0) {
            Extended(r, h, s, q);
        } else {
            Standard(r, h, op, s, q);
        }
    }
    row = q.row;
    return q.found;
}
