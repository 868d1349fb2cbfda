/*
 * Runs one line program and finds the row covering a target address without storing the rows.
 * FindRow decodes opcodes in turn and hands each to Special, Extended or Standard, which update a
 * shared LineState. Those that produce a row pass it to EmitRow, which tests the target against
 * the gap since the previous row. The run stops at the first match or the program's end.
 */
#include "lineinfo/dwarfcodes.h"
#include "lineinfo/lineprogram.h"

using namespace dw;

namespace {

struct LineState {
    uint64_t address;
    uint64_t op_index;
    uint64_t file;
    uint64_t line;  // kept unsigned so damaged advances wrap instead of overflowing
};

// The search: the previous row of the current sequence, and the answer.
struct RowSearch {
    uint64_t target;
    bool have_prev;
    bool discarded;  // the sequence starts at 0 or a tombstone: dropped code
    uint64_t prev_address;
    LineRow prev;
    bool found;
    LineRow row;
};

void ResetState(LineState& s) { s = LineState{0, 0, 1, 1}; }

// With max_ops 4, op_index 3 and 6 ops, the total of 9 moves two instructions on and leaves
// op_index 1.
void AdvanceOps(const LineHeader& h, LineState& s, uint64_t ops) {
    if (h.max_ops == 1) {
        s.address += h.min_inst_length * ops;
        return;
    }
    uint64_t total = s.op_index + ops;
    s.address += h.min_inst_length * (total / h.max_ops);
    s.op_index = total % h.max_ops;
}

// A row covers addresses up to the next one, so a match gives the previous row: with rows at
// 0x1000 and 0x1008, target 0x1004 yields the first. Of several rows at one address the last wins,
// as the earlier ranges are empty.
void EmitRow(const LineHeader& h, const LineState& s, RowSearch& q, bool end_sequence) {
    if (!q.have_prev) q.discarded = IsDiscardedStart(s.address, h.shape.addr_size);
    if (q.have_prev && !q.discarded && q.prev_address <= q.target && q.target < s.address) {
        q.found = true;
        q.row = q.prev;
    }
    q.have_prev = !end_sequence;
    q.prev_address = s.address;
    q.prev = LineRow{s.file, static_cast<int64_t>(s.line)};
}

void Extended(ByteReader& r, const LineHeader& h, LineState& s, RowSearch& q) {
    uint64_t len = ReadUleb(r);
    ByteReader op = ReadChild(r, len);
    if (op.bad || len == 0) return;
    uint8_t code = ReadU8(op);
    if (code == kLneEndSequence) {
        EmitRow(h, s, q, true);
        ResetState(s);
    } else if (code == kLneSetAddress && Left(op) <= 8) {
        // The operand's width is whatever follows the opcode byte: length 9 means an 8-byte
        // address.
        s.address = ReadUN(op, static_cast<unsigned>(Left(op)));
        s.op_index = 0;
    }
    // Other extended opcodes (file definitions, discriminators, vendor
    // codes) do not change the address or line; their bytes are skipped.
}

void Standard(ByteReader& r, const LineHeader& h, uint8_t op, LineState& s, RowSearch& q) {
    switch (op) {
    case kLnsCopy: EmitRow(h, s, q, false); return;
    case kLnsAdvancePc: AdvanceOps(h, s, ReadUleb(r)); return;
    case kLnsAdvanceLine: s.line += static_cast<uint64_t>(ReadSleb(r)); return;
    case kLnsSetFile: s.file = ReadUleb(r); return;
    // Advances as special opcode 255 would, but emits no row and keeps the line.
    case kLnsConstAddPc: AdvanceOps(h, s, (255u - h.opcode_base) / h.line_range); return;
    case kLnsFixedAdvancePc:
        s.address += ReadU16(r);
        s.op_index = 0;
        return;
    case kLnsNegateStmt: case kLnsSetBasicBlock: case kLnsSetPrologueEnd:
    case kLnsSetEpilogueBegin:
        return;
    default: break;
    }
    // Column, ISA and unknown opcodes: skip the operands the header declares.
    ByteReader lengths = MakeReader(r.data, r.size);
    // The array starts at opcode 1, hence the minus one.
    SeekTo(lengths, h.opcode_lengths + op - 1u);
    uint8_t n = ReadU8(lengths);
    for (unsigned i = 0; i < n && !r.bad; ++i) ReadUleb(r);
}

// With opcode_base 13, line_base -5 and line_range 14, opcode 75 adjusts to 62: 4 ops forward,
// line up by 1.
void Special(const LineHeader& h, uint8_t op, LineState& s, RowSearch& q) {
    unsigned adjusted = op - h.opcode_base;
    AdvanceOps(h, s, adjusted / h.line_range);
    s.line += static_cast<uint64_t>(h.line_base + static_cast<int64_t>(adjusted % h.line_range));
    EmitRow(h, s, q, false);
}

}  // namespace

bool FindRow(ByteSpan line, const LineHeader& h, uint64_t target, LineRow& row) {
    ByteReader r = MakeReader(line.data, h.end <= line.size ? static_cast<size_t>(h.end) : 0);
    SeekTo(r, h.program);
    LineState s{};
    ResetState(s);
    RowSearch q{};
    q.target = target;
    while (!AtEnd(r) && !q.found) {
        uint8_t op = ReadU8(r);
        // Tested first because a small opcode_base turns otherwise standard numbers into special
        // opcodes.
        if (op >= h.opcode_base) {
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
