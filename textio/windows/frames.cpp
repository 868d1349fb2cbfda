// Frames on Windows. Every routine of the program pushes the frame pointer
// first, so its frame record (the caller's frame pointer, the return address
// just above it) lies right below its return address, as on Linux. But with
// the unwind data that Windows requires, the compiler sets the frame pointer
// near the bottom of a larger frame (within the 240 bytes the data can
// express), not at the record. The unwind data of the routine says where:
// the walk goes from record to record, and finds each routine's record from
// its frame pointer and an address inside it.
#include "textio/windows/win32.h"

#include "textio/os.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

// The operations of the unwind codes.
static constexpr uint8_t PushNonvol = 0, AllocLarge = 1, AllocSmall = 2, SetFpreg = 3, SaveNonvol = 4,
                         SaveNonvolFar = 5, SaveXmm128 = 8, SaveXmm128Far = 9;
static constexpr uint8_t Rbp = 5;
static constexpr uint8_t ChainInfo = 4;  // UNW_FLAG_CHAININFO
// Routines outside the image a fault may lie under before the program's
// own: system routines and the DLLs they call.
static constexpr int OutsideFrameLimit = 64;

// A routine's prologue as far as it has run: how far the stack pointer has
// moved from the routine's entry, where the frame pointer was pushed and set.
struct Prologue {
    uint32_t moved;        // bytes below the entry stack pointer
    uint32_t pushedRbp;    // depth of the pushed frame pointer; 0: not pushed
    uint32_t setDepth;     // depth where the frame pointer was set
    uint32_t frameOffset;  // the frame pointer's offset above that depth
    bool set;              // the frame pointer is the routine's own
};

static uintptr_t ImageBase()
{
    return reinterpret_cast<uintptr_t>(&__ImageBase);
}

// The exception directory's entry of the routine that holds address, if it
// lies in this image.
static const RUNTIME_FUNCTION* FindRoutine(uintptr_t address)
{
    if (!InImage(address))
        return nullptr;
    uintptr_t base = ImageBase();
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + static_cast<uintptr_t>(__ImageBase.e_lfanew));
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXCEPTION];
    auto table = reinterpret_cast<const RUNTIME_FUNCTION*>(base + dir.VirtualAddress);
    size_t lo = 0, hi = dir.Size / sizeof(RUNTIME_FUNCTION);
    uint32_t rva = static_cast<uint32_t>(address - base);
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (rva < table[mid].BeginAddress)
            hi = mid;
        else if (rva >= table[mid].EndAddress)
            lo = mid + 1;
        else
            return &table[mid];
    }
    return nullptr;
}

// Reads the prologue of routine f up to offset `done` from its start: the
// operations that end at or before it have run. False for unwind data this
// walk does not follow.
static bool ReadPrologue(const RUNTIME_FUNCTION& f, uint32_t done, Prologue& p)
{
    const uint8_t* info = reinterpret_cast<const uint8_t*>(ImageBase() + f.UnwindData);
    uint8_t version = info[0] & 7, flags = info[0] >> 3, count = info[2];
    // Not reached: the image's unwind data is the assembler's, version 1 and
    // never chained; the refusal keeps a damaged image from being misread.
    if (version != 1 || (flags & ChainInfo) != 0)
        return false;
    const uint16_t* codes = reinterpret_cast<const uint16_t*>(info + 4);
    // The codes are in reverse order of the prologue: `later` is what the
    // operations after the current one moved the stack pointer by.
    uint32_t moved = 0, later = 0, rbpLater = 0, setLater = 0;
    bool pushedRbp = false, set = false;
    for (unsigned i = 0; i < count;) {
        uint8_t end = static_cast<uint8_t>(codes[i] & 0xFF), op = static_cast<uint8_t>((codes[i] >> 8) & 0x0F),
                opInfo = static_cast<uint8_t>(codes[i] >> 12);
        bool ran = end <= done;
        uint32_t size = 0;
        unsigned slots = 1;
        switch (op) {
        case PushNonvol: size = 8; break;
        case AllocLarge:
            if (opInfo == 0) {
                size = uint32_t{codes[i + 1]} * 8;
                slots = 2;
            } else {
                size = codes[i + 1] | uint32_t{codes[i + 2]} << 16;
                slots = 3;
            }
            break;
        case AllocSmall: size = opInfo * 8u + 8; break;
        case SetFpreg: break;
        case SaveNonvol:
        case SaveXmm128: slots = 2; break;
        case SaveNonvolFar:
        case SaveXmm128Far: slots = 3; break;
        default: return false;  // not reached: the assembler writes no other operation
        }
        if (i + slots > count)  // not reached: the assembler writes every slot an operation takes
            return false;
        if (ran) {
            if (op == PushNonvol && opInfo == Rbp) {
                pushedRbp = true;
                rbpLater = later;
            } else if (op == SetFpreg) {
                set = true;
                setLater = later;
            }
            moved += size;
            later += size;
        }
        i += slots;
    }
    p = Prologue{moved, pushedRbp ? moved - rbpLater : 0, moved - setLater, (info[3] >> 4) * 16u,
                 set && (info[3] & 0x0F) == Rbp};
    return true;
}

// The record of the routine that runs at address with frame pointer fp and
// stack pointer sp (0: unknown); `done` is how far into the routine it has
// run, exclusive (a faulting instruction has not run, a call has). Nested
// for a routine that does not push the frame pointer (GuardedCall): its
// caller's record then stands for it. Past its prologue a routine is
// taken to have its own frame pointer; a fault in an epilogue after the
// frame pointer was restored gives a wrong record, and the guarded walk
// ends where it cannot read.
static uintptr_t RecordOf(uintptr_t address, uintptr_t done, uintptr_t fp, uintptr_t sp, int depth)
{
    const RUNTIME_FUNCTION* f = FindRoutine(address);
    Prologue p;
    if (f == nullptr)
        return fp;
    uintptr_t offset = done - (ImageBase() + f->BeginAddress);
    const uint8_t* info = reinterpret_cast<const uint8_t*>(ImageBase() + f->UnwindData);
    if (!ReadPrologue(*f, offset >= info[1] ? 0xFF : static_cast<uint32_t>(offset), p))
        return fp;
    if (p.set && p.pushedRbp != 0)
        return fp - p.frameOffset + p.setDepth - p.pushedRbp;
    if (sp == 0)  // not reached: a fault in the image has its stack pointer, a frame its address
        return fp;
    if (p.pushedRbp != 0)
        return sp + p.moved - p.pushedRbp;
    if (depth > 0)
        return fp;
    uintptr_t entry = sp + p.moved;
    uintptr_t back = *reinterpret_cast<const volatile uintptr_t*>(entry);
    return RecordOf(back - 1, back, fp, entry + 8, depth + 1);
}

uintptr_t FaultRecord(uintptr_t address, uintptr_t fp, uintptr_t sp)
{
    return RecordOf(address, address, fp, sp, 0);
}

// A routine without unwind data is a leaf: its return address is at the
// stack pointer.
bool UnwindToImage(CONTEXT& c)
{
    for (int i = 0; i < OutsideFrameLimit && c.Rip != 0; i++) {
        if (InImage(c.Rip))
            return true;
        DWORD64 base = 0;
        PRUNTIME_FUNCTION f = RtlLookupFunctionEntry(c.Rip, &base, nullptr);
        if (f == nullptr) {
            c.Rip = *reinterpret_cast<const volatile DWORD64*>(c.Rsp);
            c.Rsp += 8;
            continue;
        }
        void* handlerData = nullptr;
        DWORD64 frame = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, c.Rip, f, &c, &handlerData, &frame, nullptr);
    }
    return c.Rip != 0 && InImage(c.Rip);
}

uintptr_t OutsideRecord(uintptr_t fp, uintptr_t sp)
{
    if (sp == 0)
        return 0;
    reinterpret_cast<volatile uintptr_t*>(sp)[-2] = fp;
    return sp - 16;
}

// A caller's frame pointer of 0 ends the chain, as the start-up sets it.
void do_readframe(void* frame, void*& address, void*& next)
{
    auto slots = static_cast<const volatile uintptr_t*>(frame);
    uintptr_t fp = slots[0];
    uintptr_t back = slots[1];
    address = reinterpret_cast<void*>(back);
    uintptr_t record =
        fp == 0 || back == 0 ? fp : RecordOf(back - 1, back, fp, reinterpret_cast<uintptr_t>(frame) + 16, 0);
    next = reinterpret_cast<void*>(record);
}
