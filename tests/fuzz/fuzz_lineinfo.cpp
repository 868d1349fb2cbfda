// Treats arbitrary bytes as an executable image: both container readers run
// on it, then line look-ups for a handful of addresses, and the same
// addresses in its symbol table and in the one its .gnu_debugdata embeds.
// None of it may read outside the bytes, fault or run without end.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lineinfo/debugfile/debuglink.h"
#include "lineinfo/lineinfo.h"
#include "lineinfo/symbols/embedded.h"
#include "lineinfo/symbols/symbols.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The answer's texts are cut at 254 bytes and followed by a zero byte.
bool TextHolds(const BoundedString& s)
{
    return s.len <= 254 && s.text[s.len] == 0;
}

bool Within(ByteSpan s, const uint8_t* data, size_t size)
{
    uintptr_t at = reinterpret_cast<uintptr_t>(s.data), from = reinterpret_cast<uintptr_t>(data);
    return s.size == 0 || (at >= from && at - from <= size && s.size <= size - (at - from));
}

// A table's spans lie within the bytes it was read from, and the routines it
// names for the addresses fit the report's text.
bool ProbeTable(const SymbolTable& t, const uint8_t* data, size_t size, const uint64_t* addresses, size_t count)
{
    if (!Within(t.symbols, data, size) || !Within(t.strings, data, size) || !Within(t.sections, data, size))
        return false;
    for (size_t k = 0; k < count; k++) {
        BoundedString out;
        std::memset(&out, 0xA5, sizeof out);
        SymbolRefusal why = FindSymbolRoutine(t, addresses[k], out);
        if (out.len > 254 || (why != SymbolRefusal::None && out.len != 0))
            return false;
    }
    return true;
}

// The embedded file decoded into the fuzzer's memory when its size fits;
// its table is read from there.
uint8_t Embedded[1 << 20];

bool ProbeSymbols(const DebugImage& d, const uint8_t* data, size_t size, const uint64_t* addresses,
                  size_t count)
{
    if (!ProbeTable(SymbolTableOf(d), data, size, addresses, count))
        return false;
    size_t need = 0;
    if (EmbeddedSize(d, need).why != EmbeddedRefusal::None || need > sizeof Embedded)
        return true;
    SymbolTable t{};
    EmbeddedReason r = EmbeddedTable(d, Embedded, need, t);
    if (r.why != EmbeddedRefusal::None)
        return t.format == SymbolFormat::None;
    return t.format == SymbolFormat::Elf && ProbeTable(t, Embedded, need, addresses, count);
}

bool Probe(const DebugImage& d, const uint8_t* data, size_t size)
{
    (void)HasLineInfo(d);
    const char* name = nullptr;
    size_t namelen = 0;
    uint32_t crc = 0;
    if (DebugLinkTarget(d, name, namelen, crc)) {
        // The name must lie within the link section.
        uintptr_t at = reinterpret_cast<uintptr_t>(name);
        uintptr_t from = reinterpret_cast<uintptr_t>(d.debuglink.data);
        if (at < from || at - from > d.debuglink.size || namelen > d.debuglink.size - (at - from))
            return false;
    }

    // Fixed probes around the anchor (code tends to lie just before the
    // entry point), and up to four from the tail of the input, so that a
    // fuzzer that learns the address ranges in the tables can aim at them.
    uint64_t addresses[12];
    size_t count = 0;
    addresses[count++] = 0;
    addresses[count++] = d.anchor;
    addresses[count++] = d.anchor + 1;
    addresses[count++] = d.anchor + 0x10;
    addresses[count++] = d.anchor - 0x0b;
    addresses[count++] = d.anchor - 0x1b;
    addresses[count++] = d.anchor - 0x2b;
    addresses[count++] = UINT64_MAX;
    for (size_t k = 0; k < 4 && size >= (k + 1) * 8; k++)
        addresses[count++] = Load64(data + size - (k + 1) * 8);

    for (size_t k = 0; k < count; k++) {
        LineAnswer a;
        std::memset(&a, 0xA5, sizeof a);
        if (LookupLine(d, addresses[k], a) && (!TextHolds(a.routine) || !TextHolds(a.source) || a.line < 0))
            return false;
        // The same address as a faulting instruction.
        std::memset(&a, 0xA5, sizeof a);
        if (LookupCode(d, addresses[k], a) && (!TextHolds(a.routine) || !TextHolds(a.source) || a.line < 0))
            return false;
    }
    if (!ProbeSymbols(d, data, size, addresses, count))
        return false;
    // A build ID lies within the image.
    uintptr_t id = reinterpret_cast<uintptr_t>(d.buildId.data), from = reinterpret_cast<uintptr_t>(data);
    if (d.buildId.size != 0 && (id < from || id - from > size || d.buildId.size > size - (id - from)))
        return false;
    return true;
}

// Compressed sections decoded as a lookup decodes them, when they fit the
// fuzzer's memory; the probe then reads the decoded bytes.
uint8_t Unpacked[1 << 20];

bool ProbeUnpacked(DebugImage& d, const uint8_t* data, size_t size)
{
    size_t need = 0;
    if (UnpackedSize(d, need) && need <= sizeof Unpacked && UnpackSections(d, Unpacked, need))
        for (int i = 0; i < PackableSpans; i++)
            if (d.packed[i].packing != Packing::None)
                return false;  // a decoded section keeps no record
    return Probe(d, data, size);
}

}  // namespace

bool LineInfoProbeHolds(const uint8_t* data, size_t size)
{
    DebugImage d;
    std::memset(&d, 0, sizeof d);
    if (ElfDebugImage(data, size, d) == ElfRefusal::None && !ProbeUnpacked(d, data, size))
        return false;
    std::memset(&d, 0, sizeof d);
    if (PeDebugImage(data, size, d) == PeRefusal::None && !ProbeUnpacked(d, data, size))
        return false;
    return true;
}

#ifndef TOVRAX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!LineInfoProbeHolds(data, size))
        __builtin_trap();
    return 0;
}
#endif
