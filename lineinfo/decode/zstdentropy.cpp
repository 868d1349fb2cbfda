// Entropy tables of the Zstandard decoder: table descriptions, finite-state
// tables and Huffman trees.
#include "lineinfo/decode/zstdinternal.h"
#include "lineinfo/workcounts.h"

// n bits (up to 25) at bit position pos of a little-endian stream; bits past
// the end read as zero (the caller checks the length it used).
static uint32_t ForwardBits(const uint8_t* p, size_t size, size_t pos, unsigned n)
{
    uint32_t v = 0;
    size_t byte = pos >> 3;
    for (unsigned k = 0; k < 4 && byte + k < size; k++)
        v |= uint32_t{p[byte + k]} << (8 * k);
    return (v >> (pos & 7)) & ((1u << n) - 1);
}

// Sets why and gives 0, for ZstdReadCounts to return.
static size_t Refused(ZstdResult& why, ZstdResult r)
{
    why = r;
    return 0;
}

size_t ZstdReadCounts(const uint8_t* p, size_t n, int16_t* norm, unsigned maxSymbol, unsigned maxLog,
                      unsigned& count, unsigned& log, ZstdResult& why)
{
    if (n == 0)
        return Refused(why, ZstdResult::DescriptionPastSection);
    log = (p[0] & 15u) + 5;
    if (log > maxLog)
        return Refused(why, ZstdResult::AccuracyTooHigh);
    size_t pos = 4;
    int remaining = (1 << log) + 1;
    int threshold = 1 << log;
    unsigned nbBits = log + 1;
    unsigned s = 0;
    while (remaining > 1) {
        if (s > maxSymbol)
            return Refused(why, ZstdResult::TooManySymbols);
        int max = 2 * threshold - 1 - remaining;
        int v = static_cast<int>(ForwardBits(p, n, pos, nbBits));
        int c;
        if ((v & (threshold - 1)) < max) {
            c = v & (threshold - 1);
            pos += nbBits - 1;
        } else {
            c = v & (2 * threshold - 1);
            if (c >= threshold)
                c -= max;
            pos += nbBits;
        }
        c -= 1;  // -1: a probability below one
        remaining -= c < 0 ? -c : c;
        // A count is read within what remains, so this refuses nothing.
        if (remaining < 1)
            return Refused(why, ZstdResult::CountsOverflow);
        norm[s++] = static_cast<int16_t>(c);
        if (c == 0) {
            // Runs of zero counts: 2-bit repeats, 3 meaning another follows.
            for (;;) {
                unsigned r = ForwardBits(p, n, pos, 2);
                pos += 2;
                for (unsigned k = 0; k < r; k++) {
                    // Checked at each zero, not after the run: the counts'
                    // room ends at the largest symbol.
                    if (s > maxSymbol)
                        return Refused(why, ZstdResult::TooManySymbols);
                    norm[s++] = 0;
                }
                if (r != 3)
                    break;
                // Bits past the end read as 0, never as 3: refuses nothing.
                if (pos > 8 * n)
                    return Refused(why, ZstdResult::DescriptionPastSection);
            }
        }
        while (remaining < threshold) {
            nbBits--;
            threshold >>= 1;
        }
        // Without it, the check of the bytes used after the loop refuses
        // the same, after reading counts from bits past the end.
        if (pos > 8 * n)
            return Refused(why, ZstdResult::DescriptionPastSection);
    }
    // The loop ends with remaining 1: below it is refused inside.
    size_t used = (pos + 7) >> 3;
    if (remaining != 1)
        return Refused(why, ZstdResult::CountsOverflow);
    // Every read stayed within 8n bits (checked as it went): refuses nothing.
    if (used > n)
        return Refused(why, ZstdResult::DescriptionPastSection);
    count = s;
    return used;
}

static uint32_t TableBuilds = 0;

uint32_t ZstdTableBuilds()
{
    return TableBuilds;
}

bool ZstdBuildFse(FseEntry* table, const int16_t* norm, unsigned count, unsigned log, const uint32_t* bases,
                  const uint8_t* extras)
{
    TableBuilds++;
    unsigned size = 1u << log;
    uint16_t next[64];
    uint8_t symbolAt[512];
    // No caller passes more: the largest alphabet has 53 symbols and the
    // highest accuracy is 9.
    if (count > 64 || size > 512)
        return false;
    unsigned high = size;  // the states at and above high belong to the "below one" symbols
    // Counts that sum to the table's size, as ZstdReadCounts accepts them,
    // fill it exactly: none of the next three refusals is reached.
    for (unsigned s = 0; s < count; s++) {
        if (norm[s] == -1) {
            if (high == 0)
                return false;
            symbolAt[--high] = static_cast<uint8_t>(s);
            next[s] = 1;
        } else {
            next[s] = static_cast<uint16_t>(norm[s] < 0 ? 0 : norm[s]);
        }
    }
    unsigned step = (size >> 1) + (size >> 3) + 3, mask = size - 1, pos = 0, placed = 0;
    for (unsigned s = 0; s < count; s++) {
        for (int k = 0; k < norm[s]; k++) {
            if (++placed > high)
                return false;
            symbolAt[pos] = static_cast<uint8_t>(s);
            do {
                pos = (pos + step) & mask;
            } while (pos >= high);
        }
    }
    if (pos != 0 || placed != high)
        return false;
    for (unsigned u = 0; u < size; u++) {
        unsigned s = symbolAt[u];
        unsigned x = next[s]++;
        unsigned nb = log - ZstdHighBit(x);
        table[u].nbBits = static_cast<uint8_t>(nb);
        table[u].next = static_cast<uint16_t>((x << nb) - size);
        table[u].base = bases ? bases[s] : s;
        table[u].extra = extras ? extras[s] : 0;
    }
    return true;
}

// Huffman weights sent through a finite-state table of two interleaved
// states; when a state's update runs past the stream's start, the other
// state's symbol is the last weight.
static unsigned FseWeights(ZstdState& st, const uint8_t* p, size_t n, uint8_t* weights)
{
    int16_t norm[16];
    unsigned count, log;
    size_t used = ZstdReadCounts(p, n, norm, 12, 6, count, log, st.why);
    if (used == 0)
        return 0;
    FseEntry table[64];
    if (!ZstdBuildFse(table, norm, count, log, nullptr, nullptr))
        return static_cast<unsigned>(ZstdRefuse(st, ZstdResult::CountsOverflow));
    BackBits b;
    if (!BackBitsInit(b, p + used, n - used))
        return static_cast<unsigned>(ZstdRefuse(st, ZstdResult::StreamMarker));
    unsigned s1 = BackBitsRead(b, log), s2 = BackBitsRead(b, log);
    BackBitsReload(b);
    unsigned k = 0;
    // At most 255 weights, taken two at a time while two places are left.
    // Each of the two checks of the count backs the other: a stream that
    // ends either weight of a pair is refused by the next at most.
    for (;;) {
        if (k > 253)
            return static_cast<unsigned>(ZstdRefuse(st, ZstdResult::TooManyWeights));
        weights[k++] = static_cast<uint8_t>(table[s1].base);
        s1 = table[s1].next + BackBitsRead(b, table[s1].nbBits);
        BackBitsReload(b);
        if (BackBitsOverrun(b)) {
            weights[k++] = static_cast<uint8_t>(table[s2].base);
            return k;
        }
        if (k > 253)
            return static_cast<unsigned>(ZstdRefuse(st, ZstdResult::TooManyWeights));
        weights[k++] = static_cast<uint8_t>(table[s2].base);
        s2 = table[s2].next + BackBitsRead(b, table[s2].nbBits);
        BackBitsReload(b);
        if (BackBitsOverrun(b)) {
            weights[k++] = static_cast<uint8_t>(table[s1].base);
            return k;
        }
    }
}

// Builds the decoding table from the weights of all symbols but the last,
// whose weight makes the code complete.
static bool BuildHuffman(ZstdState& s, uint8_t* weights, unsigned count)
{
    unsigned ranks[ZstdHufMaxBits + 2] = {};
    uint32_t total = 0;
    for (unsigned i = 0; i < count; i++) {
        if (weights[i] > ZstdHufMaxBits)
            return ZstdRefuse(s, ZstdResult::WeightTooLarge);
        ranks[weights[i]]++;
        if (weights[i])
            total += 1u << (weights[i] - 1);
    }
    if (total == 0)
        return ZstdRefuse(s, ZstdResult::NoWeights);
    unsigned maxBits = ZstdHighBit(total) + 1;
    if (maxBits > ZstdHufMaxBits)
        return ZstdRefuse(s, ZstdResult::TreeTooDeep);
    uint32_t rest = (1u << maxBits) - total;
    if (rest & (rest - 1))
        return ZstdRefuse(s, ZstdResult::WeightsIncomplete);
    unsigned last = ZstdHighBit(rest) + 1;
    weights[count++] = static_cast<uint8_t>(last);
    ranks[last]++;
    // The longest codes come in pairs: at least two symbols of weight one.
    if (ranks[1] < 2)
        return ZstdRefuse(s, ZstdResult::NoPairOfLongest);
    unsigned start[ZstdHufMaxBits + 2];
    unsigned pos = 0;
    for (unsigned w = 1; w <= maxBits; w++) {
        start[w] = pos;
        pos += ranks[w] << (w - 1);
    }
    for (unsigned i = 0; i < count; i++) {
        unsigned w = weights[i];
        if (w == 0)
            continue;
        HufEntry e{static_cast<uint8_t>(i), static_cast<uint8_t>(maxBits + 1 - w)};
        for (unsigned k = 0; k < (1u << (w - 1)); k++)
            s.huf[start[w] + k] = e;
        start[w] += 1u << (w - 1);
    }
    s.hufBits = maxBits;
    s.hasHuf = true;
    return true;
}

size_t ZstdReadHuffman(ZstdState& s, const uint8_t* p, size_t n)
{
    if (n == 0)  // keeps the header byte inside the section
        return ZstdRefuse(s, ZstdResult::WeightsPastSection);
    uint8_t weights[257];
    unsigned count;
    size_t used;
    unsigned head = p[0];
    if (head >= 128) {
        count = head - 127;
        used = 1 + (count + 1) / 2;
        if (used > n)
            return ZstdRefuse(s, ZstdResult::WeightsPastSection);
        for (unsigned i = 0; i < count; i++)
            weights[i] = static_cast<uint8_t>(i & 1 ? p[1 + i / 2] & 15 : p[1 + i / 2] >> 4);
    } else {
        used = 1 + head;
        if (head == 0 || used > n)
            return ZstdRefuse(s, ZstdResult::WeightsPastSection);
        count = FseWeights(s, p + 1, head, weights);
        if (count == 0)
            return 0;
    }
    s.hasHuf = false;
    return BuildHuffman(s, weights, count) ? used : 0;
}
