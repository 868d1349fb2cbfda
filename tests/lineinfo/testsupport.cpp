#include "testsupport.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string RunCapture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::vector<FunctionSymbol> FixtureFunctions(const std::string& file, const std::string& part,
                                             const std::string& nm) {
    std::vector<FunctionSymbol> out;
    std::istringstream in(RunCapture(nm + " --defined-only -S '" + file + "'"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::vector<std::string> w;
        for (std::string x; f >> x;) w.push_back(x);
        if (w.size() != 3 && w.size() != 4) continue;
        const std::string& type = w[w.size() - 2];
        const std::string& name = w.back();
        if (type != "t" && type != "T") continue;
        if (name != "main" && name.find(part) == std::string::npos) continue;
        uint64_t size = w.size() == 4 ? std::stoull(w[1], nullptr, 16) : 0;
        out.push_back({name, std::stoull(w[0], nullptr, 16), size});
    }
    return out;
}

std::vector<OracleAnswer> AskAddr2line(const std::string& tool, const std::string& file,
                                       const std::vector<uint64_t>& addresses) {
    std::string list = "/tmp/lineinfo_oracle_" + std::to_string(::getpid()) + ".txt";
    {
        std::ofstream o(list);
        for (uint64_t a : addresses) o << std::hex << "0x" << a << "\n";
    }
    std::istringstream in(RunCapture(tool + " -a -f -i -C -e '" + file + "' < " + list));
    std::remove(list.c_str());
    std::vector<OracleAnswer> out;
    std::string line, function;
    bool first_location = false;
    while (std::getline(in, line)) {
        if (line.rfind("0x", 0) == 0) {
            out.push_back({"", "", 0});
            function.clear();
            first_location = true;
            continue;
        }
        if (out.empty()) continue;
        if (function.empty()) {  // function line of a pair
            function = line;
            continue;
        }
        out.back().outer_function = function;
        function.clear();
        if (!first_location) continue;
        first_location = false;
        size_t colon = line.rfind(':');
        std::string where = line.substr(0, colon);
        std::string num = colon == std::string::npos ? "?" : line.substr(colon + 1);
        out.back().file = where;
        out.back().line = (!num.empty() && num[0] >= '0' && num[0] <= '9') ? std::stoi(num) : 0;
    }
    return out;
}

std::string BareName(const std::string& demangled)
{
    std::string s = demangled;
    const std::string anon = "(anonymous namespace)";
    for (size_t at; (at = s.find(anon)) != std::string::npos;)
        s.erase(at, anon.size());
    // The last part of the qualified name: after the last "::" outside
    // brackets, so that "f(int)::{lambda(int)#1}::operator()(int) const"
    // gives "operator()(int) const".
    int depth = 0;
    size_t last = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '(' || c == '{' || c == '<' || c == '[')
            ++depth;
        else if (c == ')' || c == '}' || c == '>' || c == ']')
            --depth;
        else if (depth == 0 && c == ':' && i + 1 < s.size() && s[i + 1] == ':')
            last = i + 2;
    }
    s = s.substr(last);
    const std::string call = "operator()";
    if (s.rfind(call, 0) == 0)
        return call;
    return s.substr(0, s.find('('));
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Text(const BoundedString& b) { return std::string(b.text, b.len); }

std::string FixtureTestName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string n = info.param;
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}
