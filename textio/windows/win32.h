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

// The frame record of the routine interrupted at address, with frame pointer
// fp and stack pointer sp: what the frame walk starts from after a fault.
uintptr_t FaultRecord(uintptr_t address, uintptr_t fp, uintptr_t sp);
