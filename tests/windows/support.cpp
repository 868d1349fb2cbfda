#include "tests/windows/support.h"

#include "tests/windows/win32.h"

#include <atomic>
#include <fstream>
#include <sstream>

std::string HomeDir()
{
    char buffer[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    std::string path(buffer, n);
    return path.substr(0, path.find_last_of("\\/") + 1);
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args, const std::string& dir)
{
    ChildResult result;
    std::string exe = HomeDir() + program;
    std::string command = "\"" + exe + "\"";
    for (const std::string& a : args)
        command += " " + a;

    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0))
        return result;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = writeEnd;
    si.hStdError = nullptr;
    PROCESS_INFORMATION pi{};
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    BOOL ok = CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi);
    CloseHandle(writeEnd);
    if (!ok) {
        CloseHandle(readEnd);
        return result;
    }
    result.started = true;
    char chunk[4096];
    DWORD got;
    while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0)
        result.out.append(chunk, got);
    CloseHandle(readEnd);
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD status = 0;
    GetExitCodeProcess(pi.hProcess, &status);
    result.status = status;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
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
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveDirectoryA((path + name).c_str());
            else
                DeleteFileA((path + name).c_str());
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    RemoveDirectoryA(path.c_str());
}

void PutFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string GetFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
