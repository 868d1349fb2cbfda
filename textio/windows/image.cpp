// The program's own image, for line information: mapping files, the
// executable's path and its image base.
#include "textio/windows/win32.h"

#include "textio/os.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

bool InImage(uintptr_t address)
{
    uintptr_t base = reinterpret_cast<uintptr_t>(&__ImageBase);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + static_cast<uintptr_t>(__ImageBase.e_lfanew));
    return address >= base && address - base < nt->OptionalHeader.SizeOfImage;
}

// Only a file on disk is mapped, never a pipe or a device at a debug file's
// place. Its change time is the one of FILE_BASIC_INFO, which the volume
// keeps and no caller can set back as the last-write time can be; a volume
// that gives none leaves it 0, and the identity rests on the others.
bool do_mapfile(const char* path, MappedFile& m)
{
    m = MappedFile{};
    char self[MAX_PATH + 1];
    if (path == nullptr) {
        if (!do_selfpath(self, sizeof self))
            return false;
        path = self;
    }
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (IsNoHandle(file))
        return false;
    LARGE_INTEGER size{};
    BY_HANDLE_FILE_INFORMATION info{};
    const void* view = nullptr;
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
        GetFileInformationByHandle(file, &info)) {
        HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping != nullptr) {
            view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
            CloseHandle(mapping);
        }
    }
    FILE_BASIC_INFO basic{};
    if (view != nullptr && !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        basic.ChangeTime.QuadPart = 0;
        SetLastError(0);
    }
    CloseHandle(file);
    if (view == nullptr)
        return false;
    auto pair = [](DWORD high, DWORD low) { return uint64_t{high} << 32 | low; };
    m = MappedFile{static_cast<const uint8_t*>(view),
                   static_cast<size_t>(size.QuadPart),
                   info.dwVolumeSerialNumber,
                   pair(info.nFileIndexHigh, info.nFileIndexLow),
                   pair(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime),
                   static_cast<uint64_t>(basic.ChangeTime.QuadPart)};
    return true;
}

void do_unmapfile(MappedFile& m)
{
    if (m.data != nullptr)
        UnmapViewOfFile(m.data);
    m = MappedFile{};
}

bool do_mapmemory(size_t size, MappedMemory& m)
{
    m = MappedMemory{};
    if (size == 0)
        return false;
    void* at = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (at == nullptr) {
        SetLastError(0);
        return false;
    }
    m = MappedMemory{static_cast<uint8_t*>(at), size};
    return true;
}

void do_unmapmemory(MappedMemory& m)
{
    if (m.data != nullptr)
        VirtualFree(m.data, 0, MEM_RELEASE);
    m = MappedMemory{};
}

bool do_selfpath(char* buffer, size_t cap)
{
    if (cap == 0)
        return false;
    DWORD size = cap > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(cap);
    DWORD n = GetModuleFileNameA(nullptr, buffer, size);
    if (n == 0 || n >= size) {
        SetLastError(0);
        return false;
    }
    buffer[n] = 0;
    return true;
}

uint64_t do_moduleanchor()
{
    return reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
}
