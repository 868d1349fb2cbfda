/*
 * Small helpers for the line-info tests: they load fixture bytes, pick function symbols out of a
 * symbol listing, and cut names and paths down to a short form.
 */
#include "testsupport.h"

#include <cctype>
#include <fstream>
#include <iterator>

std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<FunctionSymbol> FixtureFunctions(const std::string& file, const std::string& part,
                                             const std::string& nm)
{
    std::vector<FunctionSymbol> out;
    for (const Symbol& s : ReadSymbols(nm, file)) {
        if (s.type != 't' && s.type != 'T')
            continue;
        // "main" must match exactly, while an empty part keeps every code symbol.
        if (s.name != "main" && s.name.find(part) == std::string::npos)
            continue;
        out.push_back({s.name, s.address, s.size});
    }
    return out;
}

std::string BareName(const std::string& demangled)
{
    std::string s = demangled;
    const std::string anon = "(anonymous namespace)";
    // The "::" after the marker stays: "(anonymous namespace)::f(int)" becomes "::f(int)", and the
    // scan below then sets last to 2.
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
    // Tested before the cut at the first "(", which would leave just "operator".
    if (s.rfind(call, 0) == 0)
        return call;
    return s.substr(0, s.find('('));
}

std::string BaseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Text(const BoundedString& b)
{
    return std::string(b.text, b.len);
}

std::string FixtureTestName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string n = info.param;
    // The cast matters because isalnum is undefined for the negative values a plain char may hold.
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
}
