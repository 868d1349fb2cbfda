#pragma once
#include <string>
#include <vector>

// Files and reports as every test tree reads them, on any platform.

void WriteFile(const std::string& path, const std::string& bytes);
// Contents of a file; `exists` tells whether it could be read.
std::string ReadFile(const std::string& path, bool* exists = nullptr);
// True when something, even a dangling link, has that name.
bool PathExists(const std::string& path);

// Splits a report on CR LF; a line ending without CR fails the split.
bool SplitCrLf(const std::string& text, std::vector<std::string>& lines);
