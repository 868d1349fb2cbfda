#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/inoutres.h"
#include "textio/textio.h"

// A channel whose TransferSlot serves bytes from memory in pieces of a
// fixed size, or drains into memory, so that reads and writes cross the
// buffer edge wherever a test wants them to.
struct MemSource {
    std::string bytes;
    size_t offset = 0;
    size_t piece = 256;
    int refills = 0;
    // Refills after the first `failAfter` store failCode and give nothing,
    // as a failed OS read does.
    int failAfter = INT32_MAX;
    uint16_t failCode = 0;
};

struct MemSink {
    std::string bytes;
    std::vector<size_t> drains;  // size of each drain
    size_t accept = SIZE_MAX;    // bytes accepted per drain; fewer means a short write
};

inline MemSource*& SourceOf(TextRec& t)
{
    static_assert(sizeof(MemSource*) <= sizeof t.UserData);
    return *reinterpret_cast<MemSource**>(t.UserData);
}

inline MemSink*& SinkOf(TextRec& t)
{
    return *reinterpret_cast<MemSink**>(t.UserData);
}

inline void MemRead(TextRec& t)
{
    MemSource& s = *SourceOf(t);
    t.BufferPos = 0;
    if (s.refills++ >= s.failAfter) {
        InOutRes = s.failCode;
        t.BufferEnd = 0;
        return;
    }
    size_t n = std::min({s.piece, t.BufferSize, s.bytes.size() - s.offset});
    std::memcpy(t.BufferData, s.bytes.data() + s.offset, n);
    s.offset += n;
    t.BufferEnd = n;
}

inline void MemWrite(TextRec& t)
{
    MemSink& s = *SinkOf(t);
    if (t.BufferPos != 0) {
        size_t n = std::min<size_t>(t.BufferPos, s.accept);
        s.bytes.append(reinterpret_cast<const char*>(t.BufferData), n);
        s.drains.push_back(t.BufferPos);
        if (n != t.BufferPos)
            InOutRes = 101;
    }
    t.BufferPos = 0;
}

inline void OpenMemInput(TextRec& t, MemSource& s)
{
    Assign(t, "memory");
    SourceOf(t) = &s;
    t.Mode = ModeInput;
    t.TransferSlot = MemRead;
}

inline void OpenMemOutput(TextRec& t, MemSink& s)
{
    Assign(t, "memory");
    SinkOf(t) = &s;
    t.Mode = ModeOutput;
    t.TransferSlot = MemWrite;
}

// Bytes the channel has consumed from its source so far.
inline size_t Consumed(const TextRec& t, const MemSource& s)
{
    return s.offset - (t.BufferEnd - t.BufferPos);
}
