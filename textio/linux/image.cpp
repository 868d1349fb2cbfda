// The program's own image, for the line information of the report.
#include "textio/linux/auxv.h"
#include "textio/linux/status.h"
#include "textio/linux/syscall.h"
#include "textio/os.h"

using namespace kernel;

static uint64_t EntryAnchor;  // AT_ENTRY; 0 until known

// Only a regular file is mapped. The open cannot wait: a FIFO at a debug
// file's place would block it until some process opened the FIFO for
// writing.
bool do_mapfile(const char* path, MappedFile& m)
{
    m = MappedFile{};
    long fd =
        OpenAt(path != nullptr ? path : "/proc/self/exe", O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    FileStatus st;
    long at = -1;
    if (StatusOf(static_cast<int>(fd), st) && (st.mode & S_IFMT) == S_IFREG && st.size > 0)
        at = Mmap(nullptr, st.size, PROT_READ, MAP_PRIVATE, static_cast<int>(fd), 0);
    Close(static_cast<int>(fd));
    if (MmapFailed(at))
        return false;
    uint64_t device = uint64_t{st.devMajor} << 32 | st.devMinor;
    uint64_t mtime = static_cast<uint64_t>(st.mtime) * 1000000000u + st.mtimeNsec;
    uint64_t ctime = static_cast<uint64_t>(st.ctime) * 1000000000u + st.ctimeNsec;
    m = MappedFile{
        reinterpret_cast<const uint8_t*>(at), static_cast<size_t>(st.size), device, st.ino, mtime, ctime};
    return true;
}

void do_unmapfile(MappedFile& m)
{
    if (m.data != nullptr)
        Munmap(m.data, m.size);
    m = MappedFile{};
}

bool do_mapmemory(size_t size, MappedMemory& m)
{
    m = MappedMemory{};
    if (size == 0)
        return false;
    long at = Mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (MmapFailed(at))
        return false;
    m = MappedMemory{reinterpret_cast<uint8_t*>(at), size};
    return true;
}

void do_unmapmemory(MappedMemory& m)
{
    if (m.data != nullptr)
        Munmap(m.data, m.size);
    m = MappedMemory{};
}

bool do_selfpath(char* buffer, size_t cap)
{
    long n = ReadLink("/proc/self/exe", buffer, cap);
    if (n <= 0 || static_cast<size_t>(n) >= cap)
        return false;
    buffer[n] = 0;
    return true;
}

uint64_t do_moduleanchor()
{
    if (EntryAnchor == 0)
        EntryAnchor = AuxValue(AT_ENTRY);
    return EntryAnchor;
}
