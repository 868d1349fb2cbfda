// tovrax with a stand-in process entry that hooks one of the program's
// imports, as a DLL brought into the process may (an input method, a
// security product), chosen by the first argument:
//   (none)    CreateFileA: at the program's first open the hook asks
//             IsBadReadPtr(16, 1), which reads the address and takes the
//             fault with a handler of its own, writes the answer on standard
//             output, then opens as asked;
//   filetype  GetFileType: for standard output it answers FILE_TYPE_UNKNOWN
//             with no error, as the OS may for a handle that is open (the
//             tests find no such handle under Wine).
#include "tests/windows/win32.h"

#include <cstdint>
#include <cstring>

#include "textio/os.h"

namespace {

decltype(&CreateFileA) RealCreateFileA;
decltype(&GetFileType) RealGetFileType;
bool Asked = false;

void Say(const char* text)
{
    DWORD n;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &n, nullptr);
}

HANDLE WINAPI HookedCreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE model)
{
    if (!Asked) {
        Asked = true;
        Say(IsBadReadPtr(reinterpret_cast<const void*>(16), 1) ? "unreadable\r\n" : "readable\r\n");
    }
    return RealCreateFileA(name, access, share, security, disposition, flags, model);
}

DWORD WINAPI UnknownTypeOutput(HANDLE h)
{
    if (h != GetStdHandle(STD_OUTPUT_HANDLE))
        return RealGetFileType(h);
    SetLastError(NO_ERROR);
    return FILE_TYPE_UNKNOWN;
}

// This image's import address table slot of routine from dll.
void** ImportSlot(const char* dll, const char* routine)
{
    auto base = reinterpret_cast<uint8_t*>(GetModuleHandleA(nullptr));
    auto nt = reinterpret_cast<IMAGE_NT_HEADERS64*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name != 0; d++) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0)
            continue;
        auto names = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + d->OriginalFirstThunk);
        auto slots = reinterpret_cast<void**>(base + d->FirstThunk);
        for (size_t i = 0; names[i].u1.AddressOfData != 0; i++) {
            if (IMAGE_SNAP_BY_ORDINAL64(names[i].u1.Ordinal))
                continue;
            auto named = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(named->Name), routine) == 0)
                return &slots[i];
        }
    }
    return nullptr;
}

// Puts hook into the import slot of routine from KERNEL32 and returns what
// the slot held; nullptr when the slot cannot be found or written.
void* Hook(const char* routine, void* hook)
{
    void** slot = ImportSlot("KERNEL32.dll", routine);
    DWORD protection;
    if (slot == nullptr || !VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection))
        return nullptr;
    void* real = *slot;
    *slot = hook;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    return real;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "filetype") == 0) {
        RealGetFileType = reinterpret_cast<decltype(&GetFileType)>(
            Hook("GetFileType", reinterpret_cast<void*>(&UnknownTypeOutput)));
        if (RealGetFileType == nullptr)
            return 98;
    } else {
        RealCreateFileA = reinterpret_cast<decltype(&CreateFileA)>(
            Hook("CreateFileA", reinterpret_cast<void*>(&HookedCreateFileA)));
        if (RealCreateFileA == nullptr)
            return 98;
    }
    ProgramEntry();
}
