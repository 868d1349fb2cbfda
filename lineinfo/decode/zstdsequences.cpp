// The sequences section of a Zstandard block: the code tables, then each
// sequence decoded and run at once: literals copied, then a match copied
// from earlier output.
#include "lineinfo/decode/zstdinternal.h"

static const uint32_t LlBase[36] = {0,  1,  2,   3,   4,   5,    6,    7,    8,    9,     10,    11,
                                    12, 13, 14,  15,  16,  18,   20,   22,   24,   28,    32,    40,
                                    48, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};
static const uint8_t LlExtra[36] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  1,  1,
                                    1, 1, 2, 2, 3, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
static const uint32_t MlBase[53] = {3,  4,   5,   6,   7,    8,    9,    10,   11,    12,    13,   14, 15, 16,
                                    17, 18,  19,  20,  21,   22,   23,   24,   25,    26,    27,   28, 29, 30,
                                    31, 32,  33,  34,  35,   37,   39,   41,   43,    47,    51,   59, 67, 83,
                                    99, 131, 259, 515, 1027, 2051, 4099, 8195, 16387, 32771, 65539};
static const uint8_t MlExtra[53] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  1,  1,  1, 1,
                                    2, 2, 3, 3, 4, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
static const uint32_t OfBase[32] = {1u << 0,  1u << 1,  1u << 2,  1u << 3,  1u << 4,  1u << 5,  1u << 6,
                                    1u << 7,  1u << 8,  1u << 9,  1u << 10, 1u << 11, 1u << 12, 1u << 13,
                                    1u << 14, 1u << 15, 1u << 16, 1u << 17, 1u << 18, 1u << 19, 1u << 20,
                                    1u << 21, 1u << 22, 1u << 23, 1u << 24, 1u << 25, 1u << 26, 1u << 27,
                                    1u << 28, 1u << 29, 1u << 30, 1u << 31};
static const uint8_t OfExtra[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

// The predefined distributions.
static const int16_t LlDefault[36] = {4, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1,  1,  2,  2,
                                      2, 2, 2, 2, 2, 2, 2, 3, 2, 1, 1, 1, 1, 1, -1, -1, -1, -1};
static const int16_t MlDefault[53] = {1, 4, 3, 2, 2, 2, 2, 2, 2, 1, 1,  1,  1,  1,  1,  1,  1, 1,
                                      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1,  1,  1,  1, 1,
                                      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1};
static const int16_t OfDefault[29] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 1,  1,  1,  1,  1, 1,
                                      1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1};

struct CodeKind {
    const uint32_t* bases;
    const uint8_t* extras;
    const int16_t* defaults;
    unsigned defaultCount, defaultLog, maxSymbol, maxLog;
};
static const CodeKind LlKind{LlBase, LlExtra, LlDefault, 36, 6, 35, 9};
static const CodeKind MlKind{MlBase, MlExtra, MlDefault, 53, 6, 52, 9};
static const CodeKind OfKind{OfBase, OfExtra, OfDefault, 29, 5, 31, 8};

// Sets up one code's table by its mode; returns the bytes of the section
// taken (0 for the modes that take none), or -1 with why set. The predefined
// table is built once and kept while no other mode writes over it, so that
// a block costs no more than its own bytes.
static long ReadTable(const CodeKind& k, unsigned mode, const uint8_t* p, size_t n, FseEntry* table,
                      ZstdCodeTable& c, ZstdResult& why)
{
    int16_t norm[64];
    unsigned count;
    switch (mode) {
    case 0:
        if (!c.predefined)
            c.predefined = ZstdBuildFse(table, k.defaults, k.defaultCount, k.defaultLog, k.bases, k.extras);
        c.log = k.defaultLog;
        c.has = c.predefined;
        if (!c.has)  // the predefined counts always make their table
            why = ZstdResult::CountsOverflow;
        return c.has ? 0 : -1;
    case 1:
        if (n < 1 || p[0] > k.maxSymbol) {
            why = n < 1 ? ZstdResult::SequencesPastBlock : ZstdResult::SymbolTooLarge;
            return -1;
        }
        c.predefined = false;
        table[0] = FseEntry{0, 0, k.extras[p[0]], k.bases[p[0]]};
        c.log = 0;
        c.has = true;
        return 1;
    case 2: {
        c.predefined = false;
        size_t used = ZstdReadCounts(p, n, norm, k.maxSymbol, k.maxLog, count, c.log, why);
        c.has = used != 0 && ZstdBuildFse(table, norm, count, c.log, k.bases, k.extras);
        if (used != 0 && !c.has)  // the counts it accepted always make a table
            why = ZstdResult::CountsOverflow;
        return c.has ? static_cast<long>(used) : -1;
    }
    default:
        if (!c.has)
            why = ZstdResult::NoTableToRepeat;
        return c.has ? 0 : -1;
    }
}

// Copies 16 bytes at a time; may write up to 16 bytes past d + n.
static inline void WideCopy(uint8_t* d, const uint8_t* s, size_t n)
{
    uint8_t* e = d + n;
    do {
        std::memcpy(d, s, 16);
        d += 16;
        s += 16;
    } while (d < e);
}

// A match of n bytes from off back, when at least 32 bytes of room follow n.
// Short distances are first spread over 8 bytes, then copied from a whole
// number of periods back.
static inline void WideMatch(uint8_t* op, size_t off, size_t n)
{
    const uint8_t* m = op - off;
    if (off >= 16) {
        WideCopy(op, m, n);
        return;
    }
    if (off < 8) {
        static const uint8_t Period[8] = {0, 8, 8, 9, 8, 10, 12, 14};
        for (int i = 0; i < 8; i++)
            op[i] = m[i];
        if (n <= 8)
            return;
        op += 8;
        n -= 8;
        m = op - Period[off];
    }
    uint8_t* e = op + n;
    do {
        std::memcpy(op, m, 8);
        op += 8;
        m += 8;
    } while (op < e);
}

// Why bytes past limit are refused: limit is the output's end, or the most
// a block may make when that comes first.
static inline ZstdResult NoRoom(const uint8_t* limit, const uint8_t* end)
{
    return limit == end ? ZstdResult::OutputFull : ZstdResult::BlockOutputTooLarge;
}

struct Sequence {
    uint32_t ll, ml, of;
};

// Runs one sequence; Ok, or why not: more literals than are left, output
// past limit (the output's end, or the block's most), a match before the
// frame's start.
static inline ZstdResult Run(const Sequence& q, const uint8_t*& lit, const uint8_t* litEnd, uint8_t* frameStart,
                             uint8_t*& op, uint8_t* limit, uint8_t* end)
{
    size_t total = size_t{q.ll} + q.ml;
    if (q.ll > static_cast<size_t>(litEnd - lit))
        return ZstdResult::LiteralsOverrun;
    if (total > static_cast<size_t>(limit - op))
        return NoRoom(limit, end);
    if (q.of == 0)
        return ZstdResult::OffsetZero;
    if (q.of > static_cast<size_t>(op - frameStart) + q.ll)
        return ZstdResult::OffsetTooFar;
    if (static_cast<size_t>(end - op) >= total + 32) {
        WideCopy(op, lit, q.ll);
        op += q.ll;
        lit += q.ll;
        WideMatch(op, q.of, q.ml);
        op += q.ml;
        return ZstdResult::Ok;
    }
    std::memcpy(op, lit, q.ll);
    op += q.ll;
    lit += q.ll;
    const uint8_t* m = op - q.of;
    for (uint32_t i = 0; i < q.ml; i++)
        op[i] = m[i];
    op += q.ml;
    return ZstdResult::Ok;
}

// The offset of a sequence from its offset value and the repeated offsets;
// 0 for the one invalid result (the latest offset less one, when it was 1).
static inline uint32_t Offset(uint32_t* rep, uint32_t value, uint32_t ll)
{
    if (value > 3) {
        rep[2] = rep[1];
        rep[1] = rep[0];
        rep[0] = value - 3;
        return rep[0];
    }
    uint32_t code = value + (ll == 0 ? 1 : 0);
    if (code == 1)
        return rep[0];
    uint32_t off = code == 4 ? rep[0] - 1 : rep[code - 1];
    if (code != 2)
        rep[2] = rep[1];
    rep[1] = rep[0];
    rep[0] = off;
    return off;
}

// The count's three length checks keep its bytes inside the section; past
// them the check for the code modes would refuse the same, after reading
// outside it.
bool ZstdRunSequences(ZstdState& s, const uint8_t* p, size_t n, uint8_t* frameStart, uint8_t*& op, uint8_t* end,
                      size_t blockMax)
{
    if (n < 1)
        return ZstdRefuse(s, ZstdResult::SequencesPastBlock);
    size_t count = p[0], at = 1;
    if (count >= 128) {
        if (count < 255) {
            if (n < 2)
                return ZstdRefuse(s, ZstdResult::SequencesPastBlock);
            count = ((count - 128) << 8) + p[1];
            at = 2;
        } else {
            if (n < 3)
                return ZstdRefuse(s, ZstdResult::SequencesPastBlock);
            count = p[1] + (size_t{p[2]} << 8) + 0x7F00;
            at = 3;
        }
    }
    uint8_t* limit = static_cast<size_t>(end - op) > blockMax ? op + blockMax : end;
    const uint8_t* lit = s.lit;
    const uint8_t* litEnd = s.lit + s.litSize;
    if (count == 0) {
        // No sequences: the section ends with its count, the literals are the
        // block. A count of 0 in two or three bytes is refused too.
        if (at != n || at > 1)
            return ZstdRefuse(s, ZstdResult::NoSequencesLong);
        if (s.litSize > static_cast<size_t>(limit - op))
            return ZstdRefuse(s, NoRoom(limit, end));
        std::memcpy(op, lit, s.litSize);
        op += s.litSize;
        return true;
    }
    if (at >= n)
        return ZstdRefuse(s, ZstdResult::SequencesPastBlock);
    unsigned modes = p[at++];
    if (modes & 3)  // reserved
        return ZstdRefuse(s, ZstdResult::ReservedModes);
    long used;
    if ((used = ReadTable(LlKind, modes >> 6, p + at, n - at, s.ll, s.llCode, s.why)) < 0)
        return false;
    at += static_cast<size_t>(used);
    if ((used = ReadTable(OfKind, (modes >> 4) & 3, p + at, n - at, s.of, s.ofCode, s.why)) < 0)
        return false;
    at += static_cast<size_t>(used);
    if ((used = ReadTable(MlKind, (modes >> 2) & 3, p + at, n - at, s.ml, s.mlCode, s.why)) < 0)
        return false;
    at += static_cast<size_t>(used);

    BackBits b;
    if (!BackBitsInit(b, p + at, n - at))
        return ZstdRefuse(s, ZstdResult::StreamMarker);
    unsigned ll = BackBitsRead(b, s.llCode.log), of = BackBitsRead(b, s.ofCode.log),
             ml = BackBitsRead(b, s.mlCode.log);
    const FseEntry *llTable = s.ll, *ofTable = s.of, *mlTable = s.ml;
    for (;;) {
        BackBitsReload(b);
        const FseEntry eo = ofTable[of], em = mlTable[ml], el = llTable[ll];
        Sequence q;
        uint32_t value = eo.base + BackBitsRead(b, eo.extra);
        q.ml = em.base + BackBitsRead(b, em.extra);
        BackBitsReload(b);
        q.ll = el.base + BackBitsRead(b, el.extra);
        q.of = Offset(s.rep, value, q.ll);
        ZstdResult run = Run(q, lit, litEnd, frameStart, op, limit, end);
        if (run != ZstdResult::Ok) {
            // Values read past the stream's start: the stream is at fault.
            return ZstdRefuse(s, BackBitsOverrun(b) ? ZstdResult::SequenceStreamOverrun : run);
        }
        if (--count == 0)
            break;
        // At most 9 + 9 + 8 bits after the reload above and 16 bits of literal length.
        ll = el.next + BackBitsRead(b, el.nbBits);
        ml = em.next + BackBitsRead(b, em.nbBits);
        of = eo.next + BackBitsRead(b, eo.nbBits);
    }
    if (!BackBitsDone(b))
        return ZstdRefuse(s, ZstdResult::SequenceStreamNotExact);
    size_t left = static_cast<size_t>(litEnd - lit);
    if (left > static_cast<size_t>(limit - op))
        return ZstdRefuse(s, NoRoom(limit, end));
    std::memcpy(op, lit, left);
    op += left;
    return true;
}
