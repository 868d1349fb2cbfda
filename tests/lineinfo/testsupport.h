#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lineinfo/lineinfo.h"
#include "tests/support/tools.h"

std::vector<uint8_t> ReadWholeFile(const std::string& path);

struct FunctionSymbol {
    std::string name;
    uint64_t address;
    uint64_t size;
};
// Defined code symbols whose name contains `part`, or is "main"; size 0 when
// the symbol table gives none.
std::vector<FunctionSymbol> FixtureFunctions(const std::string& file, const std::string& part,
                                             const std::string& nm = "nm");

// "ns::f(int)" -> "f"; "f" -> "f"; "f(int)::{lambda(int)#1}::operator()(int) const"
// -> "operator()".
std::string BareName(const std::string& demangled);
std::string BaseName(const std::string& path);
std::string Text(const BoundedString& b);

// A fixture's name as a test name: every character but letters and digits
// becomes "_".
std::string FixtureTestName(const ::testing::TestParamInfo<std::string>& info);
