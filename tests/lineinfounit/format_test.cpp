// The formatter of a report's address line: each part of routine, line and
// source present or missing, and names cut at 255.
#include <gtest/gtest.h>

#include <string>

#include "runtime/lineinfounit.h"
#include "tests/support/bounded.h"

namespace {

TEST(FormatLine, Cases)
{
    // expected leaves out the two spaces, dollar sign and 16 hex digits that start the line; the
    // check at the end puts them in front.
    struct Case {
        const char* name;
        std::string routine, source;
        int32_t line;
        std::string expected;
    } cases[] = {
        {"everything known", "main", "solver/main.cpp", 28, "  main,  line 28 of solver/main.cpp"},
        {"routine without source", "main", "", 28, "  main"},
        {"source with line 0", "main", "solver/main.cpp", 0, "  main,  of solver/main.cpp"},
        {"source without routine", "", "a.cpp", 5, " line 5 of a.cpp"},
        {"source alone", "", "a.cpp", 0, " of a.cpp"},
        {"outside every routine", "", "", 0, ""},
        {"long names are cut at 255", std::string(254, 'r'), std::string(254, 's'), 7,
         ("  " + std::string(254, 'r') + ",  line 7 of " + std::string(254, 's')).substr(0, 255 - 19)},
    };
    // The address part takes 19 characters, so the last case keeps 236 of what follows: two spaces
    // and 234 of the 254 r's. The cut falls on the whole line, and neither line number nor source
    // is left.
    for (const Case& c : cases) {
        BoundedString line =
            FormatLine(reinterpret_cast<void*>(0x4011A0), Bounded(c.routine), Bounded(c.source), c.line);
        EXPECT_EQ(Str(line), "  $00000000004011A0" + c.expected) << c.name;
    }
}

}  // namespace
