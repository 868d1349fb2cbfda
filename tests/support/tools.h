#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The shell and the binary tools (nm, addr2line) as the tests use them.
// Every path put on a command line goes through ShellQuote, so a build tree
// whose path holds a space or a quote works as any other.

// word in single quotes for the shell, its own quotes escaped.
std::string ShellQuote(const std::string& word);
// Runs a shell command and returns what it printed on standard output;
// `status`, when given, receives the command's exit status (-1 if it could
// not be run or did not exit).
std::string RunCapture(const std::string& command, int* status = nullptr);

// A symbol as `nm -S` lists it: the address and size are 0 when nm gives
// none (an undefined symbol has neither).
struct Symbol {
    std::string name;
    char type;
    uint64_t address;
    uint64_t size;
};
// Every symbol of file, defined and undefined, listed by the tool nm.
std::vector<Symbol> ReadSymbols(const std::string& nm, const std::string& file);

struct OracleAnswer {
    std::string outer_function;  // demangled, last of the inline chain
    std::string file;            // innermost location, without a leading "./"
    int line;                    // 0 when the oracle printed '?'
};
// Asks addr2line (`tool`, with -a -f -i -C) about all addresses at once.
std::vector<OracleAnswer> AskAddr2line(const std::string& tool, const std::string& file,
                                       const std::vector<uint64_t>& addresses);
