// The LZMA decoder of one chunk: its range coder and probability model.
#include <cstring>

#include "lineinfo/decode/xzinternal.h"

namespace {

constexpr unsigned ProbBits = 11;
constexpr uint16_t ProbHalf = 1u << (ProbBits - 1);
constexpr unsigned MoveBits = 5;
constexpr uint32_t TopValue = 1u << 24;
constexpr uint32_t EndMarkerDistance = 0xFFFFFFFFu;

// The range coder over a chunk's coded bytes. A read past them shifts in
// zeros and marks the chunk overrun, which refuses it at its end; until then
// decoding goes on without a read outside.
struct Range {
    uint32_t range;
    uint32_t code;
    const uint8_t* p;
    const uint8_t* end;
    bool over;
};

[[gnu::always_inline]] inline void Normalize(Range& rc)
{
    if (rc.range < TopValue) {
        rc.range <<= 8;
        if (rc.p != rc.end) {
            rc.code = (rc.code << 8) | *rc.p++;
        } else {
            rc.code <<= 8;
            rc.over = true;
        }
    }
}

[[gnu::always_inline]] inline unsigned Bit(Range& rc, uint16_t& prob)
{
    Normalize(rc);
    uint32_t bound = (rc.range >> ProbBits) * prob;
    if (rc.code < bound) {
        rc.range = bound;
        prob = static_cast<uint16_t>(prob + (((1u << ProbBits) - prob) >> MoveBits));
        return 0;
    }
    rc.range -= bound;
    rc.code -= bound;
    prob = static_cast<uint16_t>(prob - (prob >> MoveBits));
    return 1;
}

// count bits of equal probability, highest first.
inline uint32_t Direct(Range& rc, unsigned count)
{
    uint32_t v = 0;
    while (count--) {
        Normalize(rc);
        rc.range >>= 1;
        uint32_t one = rc.code >= rc.range;
        rc.code -= rc.range & (0u - one);
        v = (v << 1) | one;
    }
    return v;
}

// A symbol of `bits` bits coded by the binary tree at probs (node 1 the root).
[[gnu::always_inline]] inline unsigned Tree(Range& rc, uint16_t* probs, unsigned bits)
{
    unsigned m = 1;
    for (unsigned i = 0; i < bits; i++)
        m = (m << 1) | Bit(rc, probs[m]);
    return m - (1u << bits);
}

// The same with the symbol's lowest bit first.
inline unsigned ReverseTree(Range& rc, uint16_t* probs, unsigned bits)
{
    unsigned m = 1, v = 0;
    for (unsigned i = 0; i < bits; i++) {
        unsigned b = Bit(rc, probs[m]);
        m = (m << 1) | b;
        v |= b << i;
    }
    return v;
}

// A match length less two: 0..271.
[[gnu::always_inline]] inline unsigned Length(Range& rc, LzmaLengthModel& l, unsigned posState)
{
    if (!Bit(rc, l.choice))
        return Tree(rc, l.low[posState], 3);
    if (!Bit(rc, l.choice2))
        return 8 + Tree(rc, l.mid[posState], 3);
    return 16 + Tree(rc, l.high, 8);
}

// A match distance less one, for a match of `len` (less two).
inline uint32_t Distance(Range& rc, LzmaModel& m, unsigned len)
{
    unsigned slot = Tree(rc, m.slot[len < 3 ? len : 3], 6);
    if (slot < 4)
        return slot;
    unsigned direct = (slot >> 1) - 1;
    uint32_t dist = (2u | (slot & 1u)) << direct;
    if (slot < 14)
        return dist + ReverseTree(rc, m.special + dist - slot, direct);
    dist += Direct(rc, direct - 4) << 4;
    return dist + ReverseTree(rc, m.align, 4);
}

// The state after a literal, a match, a repeated match and a one-byte
// repeat; states 7 and above follow a match of some kind.
constexpr uint8_t AfterLiteral[LzmaStates] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5};
inline unsigned AfterMatch(unsigned s)
{
    return s < 7 ? 7 : 10;
}
inline unsigned AfterRep(unsigned s)
{
    return s < 7 ? 8 : 11;
}
inline unsigned AfterShortRep(unsigned s)
{
    return s < 7 ? 9 : 11;
}

}  // namespace

bool LzmaSetProperties(LzmaState& s, uint8_t props, XzResult& why)
{
    if (props >= 9 * 5 * 5) {
        why = XzResult::BadProperties;
        return false;
    }
    unsigned lc = props % 9, lp = props / 9 % 5, pb = props / 45;
    if (lc + lp > 4) {
        why = XzResult::LiteralBitsTooMany;
        return false;
    }
    s.lc = lc;
    s.lp = lp;
    s.pb = pb;
    return true;
}

void LzmaReset(LzmaState& s)
{
    // The literal coders past 2^(lc + lp) are not used until the properties
    // change, which resets them again.
    size_t literals = offsetof(LzmaModel, literal) + (size_t{0x300} * sizeof(uint16_t) << (s.lc + s.lp));
    uint16_t* p = &s.model.isMatch[0][0];
    for (size_t i = 0; i < literals / sizeof(uint16_t); i++)
        p[i] = ProbHalf;
    s.state = 0;
    s.rep[0] = s.rep[1] = s.rep[2] = s.rep[3] = 0;
}

XzResult LzmaDecodeChunk(LzmaState& s, const uint8_t* in, size_t packed, uint8_t* dict, size_t at,
                         size_t unpacked, uint32_t dictSize)
{
    if (packed < 5)
        return XzResult::ChunkNotExact;
    if (in[0] != 0)
        return XzResult::RangeStart;
    Range rc{0xFFFFFFFFu, uint32_t{in[1]} << 24 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 8 | in[4], in + 5,
             in + packed, false};
    LzmaModel& m = s.model;
    unsigned state = s.state;
    uint32_t rep0 = s.rep[0], rep1 = s.rep[1], rep2 = s.rep[2], rep3 = s.rep[3];
    const unsigned lc = s.lc, pbMask = (1u << s.pb) - 1, lpMask = (1u << s.lp) - 1;
    const size_t limit = at + unpacked;
    XzResult why = XzResult::Ok;
    while (at < limit) {
        unsigned posState = static_cast<unsigned>(at) & pbMask;
        if (!Bit(rc, m.isMatch[state][posState])) {
            unsigned prev = at ? dict[at - 1] : 0;
            uint16_t* probs = m.literal[((static_cast<unsigned>(at) & lpMask) << lc) + (prev >> (8 - lc))];
            unsigned sym = 1;
            if (state >= 7) {
                // After a match the byte at the latest distance guides the
                // coding until the first bit that differs from it.
                if (rep0 >= at) {
                    why = XzResult::DistanceTooFar;
                    break;
                }
                unsigned match = dict[at - rep0 - 1];
                do {
                    unsigned matchBit = (match >> 7) & 1;
                    match <<= 1;
                    unsigned b = Bit(rc, probs[0x100 + (matchBit << 8) + sym]);
                    sym = (sym << 1) | b;
                    if (b != matchBit)
                        break;
                } while (sym < 0x100);
            }
            while (sym < 0x100)
                sym = (sym << 1) | Bit(rc, probs[sym]);
            dict[at++] = static_cast<uint8_t>(sym);
            state = AfterLiteral[state];
            continue;
        }
        unsigned len;
        if (!Bit(rc, m.isRep[state])) {
            len = Length(rc, m.match, posState);
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            rep0 = Distance(rc, m, len);
            state = AfterMatch(state);
            if (rep0 == EndMarkerDistance) {
                why = XzResult::EndMarker;
                break;
            }
            if (rep0 >= at) {
                why = XzResult::DistanceTooFar;
                break;
            }
            if (rep0 >= dictSize) {
                why = XzResult::DistanceBeyondDictionary;
                break;
            }
        } else {
            if (!Bit(rc, m.isRepG0[state])) {
                if (!Bit(rc, m.isRep0Long[state][posState])) {
                    if (rep0 >= at) {
                        why = XzResult::DistanceTooFar;
                        break;
                    }
                    state = AfterShortRep(state);
                    dict[at] = dict[at - rep0 - 1];
                    at++;
                    continue;
                }
            } else {
                uint32_t dist;
                if (!Bit(rc, m.isRepG1[state])) {
                    dist = rep1;
                } else {
                    if (!Bit(rc, m.isRepG2[state])) {
                        dist = rep2;
                    } else {
                        dist = rep3;
                        rep3 = rep2;
                    }
                    rep2 = rep1;
                }
                rep1 = rep0;
                rep0 = dist;
            }
            len = Length(rc, m.rep, posState);
            state = AfterRep(state);
            if (rep0 >= at) {
                why = XzResult::DistanceTooFar;
                break;
            }
        }
        size_t n = len + 2;
        if (n > limit - at) {
            why = XzResult::MatchPastChunk;
            break;
        }
        uint8_t* o = dict + at;
        const uint8_t* from = o - rep0 - 1;
        at += n;
        if (rep0 + 1 >= n) {
            std::memcpy(o, from, n);
        } else {
            for (size_t i = 0; i < n; i++)
                o[i] = from[i];
        }
    }
    s.state = state;
    s.rep[0] = rep0;
    s.rep[1] = rep1;
    s.rep[2] = rep2;
    s.rep[3] = rep3;
    if (why != XzResult::Ok)
        return why;
    // The coder's last byte is taken by the normalization after the last
    // bit, which the next bit would have done.
    Normalize(rc);
    if (rc.over || rc.p != rc.end || rc.code != 0)
        return XzResult::ChunkNotExact;
    return XzResult::Ok;
}
