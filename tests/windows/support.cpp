/*
 * Runs programs as child processes with a chosen kind of standard output, and makes the scratch
 * directories they work in. RunChild has OpenChildOut prepare the handles, starts the program,
 * empties the pipe if there is one, then waits for the exit code. File output lands under a fixed
 * name in the child's directory and is deleted after reading, so two such runs must not share a
 * directory at the same time.
 */
#include "tests/windows/support.h"

#include "tests/windows/win32.h"

#include <atomic>
#include <sstream>

std::string HomeDir()
{
    char buffer[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    std::string path(buffer, n);
    return path.substr(0, path.find_last_of("\\/") + 1);
}

const char* ChildOutName(ChildOut out)
{
    switch (out) {
    case ChildOut::Pipe: return "Pipe";
    case ChildOut::File: return "File";
    case ChildOut::Nul: return "Nul";
    case ChildOut::Null: return "Null";
    case ChildOut::Invalid: return "Invalid";
    case ChildOut::ReaderGone: return "ReaderGone";
    }
    return "Unknown";
}

namespace {

const char* const ChildOutFile = "stdout.txt";

// The handle the child gets as standard output, and the pipe end the parent
// reads (Pipe mode only). The child's handle is inheritable and closed by
// the parent once the child has started.
bool OpenChildOut(ChildOut out, const std::string& dir, HANDLE& child, HANDLE& reader)
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    child = nullptr;
    reader = nullptr;
    switch (out) {
    case ChildOut::Pipe:
    case ChildOut::ReaderGone:
        if (!CreatePipe(&reader, &child, &sa, 0))
            return false;
        // sa made both ends inheritable. A child that inherited the read end would itself keep the
        // pipe's reader alive.
        SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
        if (out == ChildOut::ReaderGone) {
            CloseHandle(reader);
            reader = nullptr;
        }
        return true;
    case ChildOut::File:
    case ChildOut::Nul:
        child =
            CreateFileA(out == ChildOut::Nul ? "NUL" : (dir + ChildOutFile).c_str(), GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        return child != INVALID_HANDLE_VALUE;
    case ChildOut::Null: return true;
    case ChildOut::Invalid: child = INVALID_HANDLE_VALUE; return true;
    }
    return false;
}

bool IsOwnHandle(HANDLE h)
{
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

}  // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                     ChildOut out)
{
    ChildResult result;
    std::string exe = HomeDir() + program;
    std::string command = "\"" + exe + "\"";
    // Arguments are joined with plain spaces, so a caller must quote one that contains a space.
    for (const std::string& a : args)
        command += " " + a;

    HANDLE childOut, reader;
    if (!OpenChildOut(out, dir, childOut, reader))
        return result;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = childOut;
    si.hStdError = nullptr;
    PROCESS_INFORMATION pi{};
    // CreateProcessA takes the command line as a writable zero-ended buffer, hence the copy and
    // the zero added by hand.
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    BOOL ok =
        CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi);
    // This must come before the read loop: while the parent still holds a write end, ReadFile
    // would never see the end of the pipe.
    if (IsOwnHandle(childOut))
        CloseHandle(childOut);
    if (!ok) {
        if (reader != nullptr)
            CloseHandle(reader);
        return result;
    }
    result.started = true;
    if (reader != nullptr) {
        char chunk[4096];
        DWORD got;
        // ReadFile fails once the last write end is closed, which ends the loop. Reading before
        // the wait keeps a child that fills the pipe from blocking for good.
        while (ReadFile(reader, chunk, sizeof chunk, &got, nullptr) && got > 0)
            result.out.append(chunk, got);
        CloseHandle(reader);
    }
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD status = 0;
    GetExitCodeProcess(pi.hProcess, &status);
    result.status = status;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (out == ChildOut::File) {
        // This ReadFile takes a path and is not the Windows call used above.
        result.out = ReadFile(dir + ChildOutFile);
        DeleteFileA((dir + ChildOutFile).c_str());
    }
    return result;
}

ScratchDir::ScratchDir()
{
    static std::atomic<int> counter{0};
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    for (;;) {
        std::ostringstream name;
        name << temp << "tovrax-" << GetCurrentProcessId() << "-" << counter++;
        // Creation fails if the name exists, so a directory left by an earlier process with the
        // same id only moves the counter on.
        if (CreateDirectoryA(name.str().c_str(), nullptr)) {
            path = name.str() + "\\";
            return;
        }
    }
}

ScratchDir::~ScratchDir()
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((path + "*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            // RemoveDirectoryA takes only empty directories, so a test that fills a subdirectory
            // has to empty it first.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveDirectoryA((path + name).c_str());
            else
                DeleteFileA((path + name).c_str());
        } while (FindNextFileA(find, &found));
        // An open search handle would keep the directory from being removed.
        FindClose(find);
    }
    RemoveDirectoryA(path.c_str());
}

bool UnderWine()
{
    // Wine's ntdll exports wine_get_version and the Windows one does not.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
