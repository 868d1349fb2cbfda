// A symbol's name as the report shows a routine.
#include "lineinfo/dwarf/cuttext.h"
#include "lineinfo/symbols/symbols.h"

namespace {

// A <source-name> of a mangled name at s[i]: its decimal length, then that
// many bytes. False when there is none there, or it runs past the end.
bool SourceName(const char* s, size_t n, size_t& i, size_t& start, size_t& len)
{
    if (i >= n || s[i] < '1' || s[i] > '9')
        return false;
    len = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        len = len * 10 + static_cast<size_t>(s[i] - '0');
        if (len > n)
            return false;
        i++;
    }
    if (len > n - i)
        return false;
    start = i;
    i += len;
    return true;
}

// The unqualified name of a mangled name "_Z[L]<source-name>..." or
// "_Z[L]N[qualifiers]<source-name>...E...": its last source name. False
// for any other form (templates, operators, constructors, local names,
// abbreviations), which is then shown as it is.
bool UnqualifiedName(const char* s, size_t n, size_t& start, size_t& len)
{
    if (n < 3 || s[0] != '_' || s[1] != 'Z')
        return false;
    size_t i = 2;
    if (s[i] == 'L')
        i++;
    if (i < n && s[i] != 'N')
        return SourceName(s, n, i, start, len) && (i == n || s[i] != 'I');
    i++;
    while (i < n && (s[i] == 'r' || s[i] == 'V' || s[i] == 'K' || s[i] == 'R' || s[i] == 'O'))
        i++;
    bool any = false;
    while (i < n && s[i] != 'E') {
        if (s[i] == 'L')
            i++;
        if (!SourceName(s, n, i, start, len))
            return false;
        any = true;
    }
    return any && i < n;
}

}  // namespace

void RoutineName(const char* name, size_t n, BoundedString& out)
{
    ClearText(out);
    size_t start = 0, len = n;
    if (!UnqualifiedName(name, n, start, len)) {
        start = 0;
        len = n;
    }
    for (size_t i = 0; i < len && out.len < AnswerMax; i++) {
        char c = name[start + i];
        char shown = c >= 0x20 && c <= 0x7e ? c : '?';
        PutText(out, &shown, 1);
    }
}
