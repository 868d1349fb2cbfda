// Reads four integers from arbitrary bytes through the real text channel and
// compares them with a plain restatement of the token rules
// (tests/support/readmodel.h). The first input byte chooses the refill size
// (1..256), so refills fall anywhere in tokens and in separator runs; the
// remaining bytes are the content of the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/inoutres.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/support/memchannel.h"
#include "tests/support/readmodel.h"
#include "textio/textio.h"

namespace {

using Outcome = ReadOutcome;

Outcome Actual(const uint8_t* data, size_t size, size_t piece)
{
    InOutRes = 0;
    MemSource src{std::string(reinterpret_cast<const char*>(data), size), 0, piece, 0};
    TextRec t;
    OpenMemInput(t, src);
    Outcome r;
    for (int k = 0; k < 4; k++) {
        r.values[k] = ReadSigned(t);
        ReadEnd(t);
        if (InOutRes != 0)
            break;
    }
    r.code = InOutRes;
    InOutRes = 0;
    return r;
}

}  // namespace

bool ReadAgreesWithRules(const uint8_t* data, size_t size)
{
    if (size == 0)
        return true;
    size_t piece = size_t{data[0]} + 1;
    Outcome want = ReadByTheRules(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    Outcome got = Actual(data + 1, size - 1, piece);
    if (got.code != want.code)
        return false;
    for (int k = 0; k < 4; k++)
        if (got.values[k] != want.values[k])
            return false;
    return true;
}

#ifndef TOVRAX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!ReadAgreesWithRules(data, size))
        __builtin_trap();
    return 0;
}
#endif
