/*
 * Runs shell commands and turns the text printed by the binary tools into records. ReadSymbols and
 * AskAddr2line both build a command with ShellQuote, run it through RunCapture and parse the
 * captured text line by line. A tool that prints nothing on standard output gives an empty vector,
 * not an error.
 */
#include "tests/support/tools.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

std::string ShellQuote(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word) {
        // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
        // quote and reopens it: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string RunCapture(const std::string& command, int* status)
{
    std::string out;
    if (status != nullptr)
        *status = -1;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    int st = pclose(p);
    // A shell killed by a signal has no exit status and leaves the -1 set above.
    if (status != nullptr && st != -1 && WIFEXITED(st))
        *status = WEXITSTATUS(st);
    return out;
}

std::vector<Symbol> ReadSymbols(const std::string& nm, const std::string& file)
{
    std::vector<Symbol> symbols;
    std::istringstream in(RunCapture(nm + " -S " + ShellQuote(file)));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<std::string> w;
        for (std::string x; fields >> x;)
            w.push_back(x);
        // "[address [size]] type name"
        if (w.size() < 2 || w.size() > 4 || w[w.size() - 2].size() != 1)
            continue;
        // Type and name are counted from the end because the leading fields are optional: "U puts"
        // has neither address nor size.
        Symbol s{w.back(), w[w.size() - 2][0], 0, 0};
        if (w.size() >= 3)
            s.address = std::stoull(w[0], nullptr, 16);
        if (w.size() == 4)
            s.size = std::stoull(w[1], nullptr, 16);
        symbols.push_back(s);
    }
    return symbols;
}

std::vector<OracleAnswer> AskAddr2line(const std::string& tool, const std::string& file,
                                       const std::vector<uint64_t>& addresses)
{
    char list[] = "/tmp/tovrax-addr2line-XXXXXX";
    int fd = mkstemp(list);
    if (fd < 0)
        return {};
    close(fd);
    {
        // The stream's scope ends before the command runs, which flushes the list to disk for the
        // tool to read.
        std::ofstream o(list);
        for (uint64_t a : addresses)
            o << std::hex << "0x" << a << "\n";
    }
    std::istringstream in(RunCapture(tool + " -a -f -i -C -e " + ShellQuote(file) + " < " + ShellQuote(list)));
    std::remove(list);
    // Per address: "0x...", then function and location lines, innermost
    // first, one pair per inlined call.
    std::vector<OracleAnswer> out;
    std::string line, function;
    bool firstLocation = false;
    while (std::getline(in, line)) {
        if (line.rfind("0x", 0) == 0) {
            out.push_back({"", "", 0});
            function.clear();
            firstLocation = true;
            continue;
        }
        if (out.empty())
            continue;
        if (function.empty()) {
            function = line;
            continue;
        }
        // Overwritten by each pair, so the outermost function stays, while the location is taken
        // from the first pair only.
        out.back().outer_function = function;
        function.clear();
        if (!firstLocation)
            continue;
        firstLocation = false;
        if (size_t d = line.find(" (discriminator"); d != std::string::npos)
            line.resize(d);
        size_t colon = line.rfind(':');
        std::string where = line.substr(0, colon);
        while (where.rfind("./", 0) == 0)
            where.erase(0, 2);
        std::string num = colon == std::string::npos ? "?" : line.substr(colon + 1);
        out.back().file = where;
        out.back().line = !num.empty() && num[0] >= '0' && num[0] <= '9' ? std::stoi(num) : 0;
    }
    return out;
}
