// What the files of the Windows OS layer share: the Win32 API (kernel32,
// ANSI calls) and the conversions between the layer's 64-bit handle words
// and the API's handles. OS errors are the home platform's own numbers and
// go to Errno2InOutRes as they are.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

inline HANDLE AsHandle(int64_t h)
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h));
}

inline int64_t FromHandle(HANDLE h)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(h));
}

inline bool IsNoHandle(HANDLE h)
{
    return h == nullptr || h == INVALID_HANDLE_VALUE;
}

// Stores the OS's last error through Errno2InOutRes and clears it.
void StoreLastError();

// True for the console output code pages that take text in a multi-byte
// form (the UTF-16, UTF-32, UTF-7 and UTF-8 pages). A console on such a page
// counts the characters it wrote, not the bytes.
bool IsMultiByteCodePage(uint32_t codepage);

// True when address lies in the program's own image: from its image base to
// the end of its last section.
bool InImage(uintptr_t address);

// The frame record of the routine interrupted at address, with frame pointer
// fp and stack pointer sp: what the frame walk starts from after a fault.
uintptr_t FaultRecord(uintptr_t address, uintptr_t fp, uintptr_t sp);

// Unwinds c through the routines outside the program's image, by their own
// unwind data, to the first frame inside it: c then holds that routine's
// registers as the call out of it returns. False when no such frame is found.
bool UnwindToImage(CONTEXT& c);

// The frame record for a fault outside the image, from the frame pointer fp
// and stack pointer sp of the program's routine as its call out returns:
// the return address lies just below sp, and the saved frame pointer is
// stored below that, as a routine that pushed it would have. 0 when sp is 0.
uintptr_t OutsideRecord(uintptr_t fp, uintptr_t sp);
