/*
 * Moves whole files in and out of strings as raw bytes and cuts CR LF text into lines; the
 * functions share no state.
 */
#include "tests/support/files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path, bool* exists)
{
    std::ifstream f(path, std::ios::binary);
    if (exists != nullptr)
        *exists = static_cast<bool>(f);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool PathExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool SplitCrLf(const std::string& text, std::vector<std::string>& lines)
{
    lines.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        // An LF at the start of a line has no CR of its own, and at offset 0 there is no byte
        // before it to test. "a\r\nb" fails with "a" already in lines.
        if (lf == std::string::npos || lf == start || text[lf - 1] != '\r')
            return false;
        lines.push_back(text.substr(start, lf - 1 - start));
        start = lf + 1;
    }
    return true;
}
