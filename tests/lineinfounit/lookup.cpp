/*
 * Points the lookup's test seam at a chosen file and reduces what GetLineInfo returns to a yes or
 * a name that tests can compare.
 */
#include "tests/lineinfounit/lookup.h"

#include <filesystem>

#include "runtime/lineinfounit.h"
#include "tests/support/bounded.h"
#include "tests/support/runtime.h"
#include "tests/support/tools.h"

const std::string ProgramFile = TOVRAX_DEFAULT_PROGRAM;

void StartLineInfo(const char* lineInfoFile)
{
    StartRunTime();
    LineInfoInit();
    LineInfoTestSeams.file = lineInfoFile;
}

void MainProgram(uint64_t& start, uint64_t& size)
{
    // Both stay 0 when nm lists no such symbol, which callers can check.
    start = size = 0;
    for (const Symbol& s : ReadSymbols(ProgramTool("nm"), ProgramFile))
        if (s.name == "_ZN7program4mainEv") {
            start = s.address;
            size = s.size;
        }
}

bool Named(uint64_t address)
{
    BoundedString routine, source;
    int32_t line;
    return GetLineInfo(reinterpret_cast<void*>(address), routine, source, line) && Str(routine) == "main" &&
           source.len != 0;
}

std::string RoutineAlone(uint64_t address)
{
    BoundedString routine, source;
    int32_t line;
    // Success is tested first, so line, uninitialised until then, is not read after a failed
    // lookup.
    if (!GetLineInfo(reinterpret_cast<void*>(address), routine, source, line) || source.len != 0 || line != 0)
        return "";
    return Str(routine);
}

SplitCopy::SplitCopy()
{
    // The member initialisers have already made both target paths; copy_file throws if a source is
    // missing.
    std::string split = std::filesystem::path(ProgramFile).parent_path().string() + "/split/";
    std::filesystem::copy_file(split + "tovrax", program);
    std::filesystem::copy_file(split + "tovrax.debug", debug);
}
