// Routines whose entries stand in partial units: a compile unit brings them
// in by an imported-unit entry, directly or through another partial unit,
// or names its routine through a declaration there. Imports that lead round
// in a circle end the search.
#include <gtest/gtest.h>

#include <ostream>

#include "dwarfbuilder.h"
#include "lineinfo/dwarf/dwarfcodes.h"
#include "testsupport.h"

using namespace dw;

namespace {

enum Code : uint64_t { CuCode = 1, PartialCode, ImportCode, RoutineCode, DefinitionCode, DeclarationCode };

struct PartialCase {
    const char* name;
    // The partial units' contents, in order: 'r' the routine alpha with its
    // code, 'd' its declaration, a digit an import of that partial unit.
    std::vector<std::string> partial;
    std::string cu;  // the compile unit's: imports, 'D' alpha's definition naming the declaration in unit 0
    const char* routine;
};

void PrintTo(const PartialCase& c, std::ostream* os)
{
    *os << c.name;
}

class PartialUnitTest : public ::testing::TestWithParam<PartialCase> {};

// The unit's entries for `what`; imports are patched in once every unit's
// place is known.
void Children(Bytes& info, const std::string& what, std::vector<std::pair<size_t, size_t>>& imports,
              const std::vector<size_t>& decls)
{
    for (char c : what) {
        if (c == 'r') {
            info.uleb(RoutineCode).str("alpha").u64(0x1000).u64(0x100);
        } else if (c == 'd') {
            info.uleb(DeclarationCode).str("alpha");
        } else if (c == 'D') {
            info.uleb(DefinitionCode).u32(static_cast<uint32_t>(decls.at(0))).u64(0x1000).u64(0x100);
        } else {
            info.uleb(ImportCode);
            imports.push_back({info.size(), static_cast<size_t>(c - '0')});
            info.u32(0);
        }
    }
    info.uleb(0);
}

TEST_P(PartialUnitTest, NamesTheRoutine)
{
    const PartialCase& c = GetParam();
    Bytes line, info, abbrev;
    LineLayout layout;
    layout.version = 4;
    layout.dirs = {"solver"};
    layout.files = {{"main.cpp", 1}};
    Bytes program;
    Sequence(program, {{0x1000, 10}, {0x1010, 11}}, 0x1100);
    line = LineUnit(layout, program);
    AbbrevDecl(abbrev, CuCode, TagCompileUnit, true,
               {{AtStmtList, FormSecOffset}, {AtLowPc, FormAddr}, {AtHighPc, FormData8}});
    AbbrevDecl(abbrev, PartialCode, TagPartialUnit, true, {});
    AbbrevDecl(abbrev, ImportCode, TagImportedUnit, false, {{AtImport, FormRefAddr}});
    AbbrevDecl(abbrev, RoutineCode, TagSubprogram, false,
               {{AtName, FormString}, {AtLowPc, FormAddr}, {AtHighPc, FormData8}});
    AbbrevDecl(abbrev, DefinitionCode, TagSubprogram, false,
               {{AtDefinitionOf, FormRefAddr}, {AtLowPc, FormAddr}, {AtHighPc, FormData8}});
    AbbrevDecl(abbrev, DeclarationCode, TagSubprogram, false, {{AtName, FormString}});
    AbbrevEnd(abbrev);
    std::vector<size_t> entries, decls;
    std::vector<std::pair<size_t, size_t>> imports;  // where, which partial unit
    for (const std::string& p : c.partial) {
        size_t u = BeginUnit(info, 4, 0);
        entries.push_back(info.size());
        info.uleb(PartialCode);
        if (p.find('d') != std::string::npos)
            decls.push_back(info.size());
        Children(info, p, imports, decls);
        EndUnit(info, u);
    }
    size_t u = BeginUnit(info, 4, 0);
    info.uleb(CuCode).u32(0).u64(0x1000).u64(0x100);
    Children(info, c.cu, imports, decls);
    EndUnit(info, u);
    for (const auto& [at, which] : imports)
        info.patch32(at, static_cast<uint32_t>(entries.at(which)));
    DebugImage d{};
    d.line = line.span();
    d.info = info.span();
    d.abbrev = abbrev.span();
    LineAnswer a{};
    ASSERT_TRUE(LookupLine(d, 0x1015, a));
    EXPECT_EQ(Text(a.routine), c.routine);
    EXPECT_EQ(a.line, 11);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartialUnitTest,
    ::testing::Values(PartialCase{"RoutineInAnImportedUnit", {"r"}, "0", "alpha"},
                      PartialCase{"RoutineTwoImportsAway", {"1", "r"}, "0", "alpha"},
                      PartialCase{"ImportedAfterOtherImports", {"", "", "r"}, "012", "alpha"},
                      PartialCase{"DeclarationInAPartialUnit", {"d"}, "0D", "alpha"},
                      PartialCase{"ImportsInACircle", {"1", "01"}, "0", ""},
                      PartialCase{"UnitImportingItself", {"0"}, "0", ""}),
    [](const ::testing::TestParamInfo<PartialCase>& i) { return std::string(i.param.name); });

}  // namespace
