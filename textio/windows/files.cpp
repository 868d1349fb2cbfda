// Files and standard handles as channels: open, read, write, close.
#include "textio/windows/win32.h"

#include "textio/os.h"
#include "textio/textio.h"

void StoreLastError()
{
    Errno2InOutRes(GetLastError());
    SetLastError(0);
}

// FileMode 2 (reading and writing) lets other processes read a file while it
// is open, but not write or delete it; no other mode is used.
static constexpr DWORD ShareMode = FileMode == 2 ? FILE_SHARE_READ : 0;

// Child processes inherit the handle.
void do_open(TextRec& t, const char* name, int request)
{
    t.Handle = UnusedHandle;
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.lpSecurityDescriptor = nullptr;
    sa.bInheritHandle = TRUE;
    bool reading = request == OpenRead;
    HANDLE h = CreateFileA(name, reading ? GENERIC_READ : GENERIC_WRITE, ShareMode, &sa,
                           reading ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (IsNoHandle(h)) {
        StoreLastError();
        return;
    }
    t.Handle = FromHandle(h);
}

// A pipe whose writer has gone is plain end of data.
int64_t do_read(int64_t h, uint8_t* buffer, int64_t n)
{
    DWORD count = 0;
    if (!ReadFile(AsHandle(h), buffer, static_cast<DWORD>(n), &count, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE)
            SetLastError(0);
        else
            StoreLastError();
        return 0;
    }
    return count;
}

bool IsMultiByteCodePage(uint32_t codepage)
{
    switch (codepage) {
    case 1200:   // UTF-16, little-endian
    case 1201:   // UTF-16, big-endian
    case 12000:  // UTF-32, little-endian
    case 12001:  // UTF-32, big-endian
    case 65000:  // UTF-7
    case 65001:  // UTF-8
        return true;
    default: return false;
    }
}

static bool IsMultiByteConsole(HANDLE h)
{
    DWORD mode;
    return GetConsoleMode(h, &mode) && IsMultiByteCodePage(GetConsoleOutputCP());
}

// A short count from a multi-byte console is characters, not bytes: such a
// write counts as complete.
int64_t do_write(int64_t h, const uint8_t* buffer, int64_t n)
{
    DWORD count = 0;
    if (!WriteFile(AsHandle(h), buffer, static_cast<DWORD>(n), &count, nullptr)) {
        StoreLastError();
        return 0;
    }
    if (static_cast<int64_t>(count) < n && IsMultiByteConsole(AsHandle(h)))
        return n;
    return count;
}

bool do_close(int64_t h)
{
    return do_isdevice(h) || CloseHandle(AsHandle(h)) != 0;
}
