#pragma once
#include <cstddef>
#include <cstdint>

#include "textio/textrec.h"

// The operating-system layer: the only place that talks to the OS. One
// folder per platform (textio/linux/, textio/windows/), and on Linux one
// folder per processor within it; everything above it is the same source.

// ---- Files ----
inline constexpr int OpenRead = 0;   // existing file, read-only
inline constexpr int OpenWrite = 1;  // create always (truncate), write-only

// Opens `name` for t: sets t.Handle, or stores the OS error through
// Errno2InOutRes and leaves Handle = UnusedHandle.
void do_open(TextRec& t, const char* name, int request);
// Reads up to n bytes; returns the count, 0 at end of data. A failure stores
// the OS error through Errno2InOutRes and returns 0.
int64_t do_read(int64_t h, uint8_t* buffer, int64_t n);
// Writes n bytes; returns the count written. A failure stores the OS error
// through Errno2InOutRes and returns 0.
int64_t do_write(int64_t h, const uint8_t* buffer, int64_t n);
// Closes h unless it is a device. False when the OS reports the close as
// failed (a file system may report a failed write only then); h is released
// either way.
bool do_close(int64_t h);
// True exactly when h is one of the three standard handles.
bool do_isdevice(int64_t h);

// ---- Process ----
// The start-up above the OS layer (runtime/entry.cpp): fault handler,
// exit status 0, then the main program with an empty frame chain. The
// platform's process entry calls it once.
[[noreturn]] void ProgramEntry();
// Captures the standard handles; UnusedHandle for one that is not open.
void do_stdhandles(int64_t& in, int64_t& out, int64_t& err);
[[noreturn]] void do_exitprocess(int32_t status);
// Calls main with an empty frame chain: main's saved caller frame is null.
[[noreturn]] void do_callmain(void (*main)());

// A processor fault becomes a call of this routine with the run-time error
// number, the faulting instruction and the frame it ran in. It never returns.
using FaultFunc = void (*)(uint16_t code, void* address, void* frame);
void do_installfaulthandler(FaultFunc onfault);
// A report that keeps faulting outside the guard ends the process at the
// fault after this many, with that fault's number as status.
inline constexpr int FaultLimit = 16;

// Runs fn(arg) under the guard. Returns true when fn ran to its end, false
// when a fault or do_unwindguard ended it early. Guards do not nest.
bool do_guarded(void (*fn)(void*), void* arg);
// True while a guarded routine runs.
bool do_inguard();
// Unwinds to the active guard. Only called while do_inguard().
[[noreturn]] void do_unwindguard();

// ---- The program's own image, for line information ----
struct MappedFile {
    const uint8_t* data;
    size_t size;
    // The file's identity when it was mapped: device (volume), file number,
    // last-write time and change time (the last change of its bytes or its
    // status, which no user can set back as the last-write time can be).
    // Equal identities and sizes mean the same unchanged file, so what was
    // learned from it once still holds.
    uint64_t device, inode, mtime, ctime;
};
// Maps a whole file read-only; path null means the running executable.
bool do_mapfile(const char* path, MappedFile& m);
void do_unmapfile(MappedFile& m);
// Memory of the process's own, read-write and zero-filled, for bytes a
// lookup makes (compressed sections decoded); false when the OS refuses.
struct MappedMemory {
    uint8_t* data;
    size_t size;
};
bool do_mapmemory(size_t size, MappedMemory& m);
void do_unmapmemory(MappedMemory& m);
// Writes the running executable's path, zero-ended; false if unknown or longer than cap - 1.
bool do_selfpath(char* buffer, size_t cap);
// The run-time value of the executable's anchor: the entry point on ELF
// platforms, the image base on PE. The container's link-time anchor
// subtracted from it gives the load bias.
uint64_t do_moduleanchor();

// ---- Frames ----
// Reads the return address and the caller's frame from a routine's frame
// record: its caller's frame pointer and the return address. Where the record
// lies is the platform's: on Linux at the frame pointer, with the processor's
// offsets (textio/linux/frame.cpp, kernel::FrameRecordNext and
// FrameRecordReturn); on Windows where the routine's unwind data says
// (textio/windows/frames.cpp).
void do_readframe(void* frame, void*& address, void*& next);
