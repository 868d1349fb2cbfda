// OS error numbers to I/O results, and POSIX errors to OS error numbers.
#include <gtest/gtest.h>

#include <cerrno>

#include "runtime/inoutres.h"
#include "textio/textio.h"
#ifndef _WIN32
#include "textio/linux/errors.h"
#endif

namespace {

TEST(Errno2InOutRes, MappingTable)
{
    struct Case {
        uint32_t os;
        uint16_t code;
    } cases[] = {
        {2, 2},     {3, 3},     {4, 4},     {5, 5},     {6, 6},     {18, 18},
        {19, 150},  {29, 160},  {30, 161},  {31, 162},  {32, 5},    {145, 5},
        {183, 5},   {112, 101}, {109, 109}, {0x12345, 0x2345},
    };
    for (const Case& c : cases) {
        InOutRes = 0;
        Errno2InOutRes(c.os);
        EXPECT_EQ(InOutRes, c.code) << c.os;
    }
    InOutRes = 0;
}

#ifndef _WIN32
TEST(PosixErrorNumber, TranslatesToHomeNumbers)
{
    struct Case {
        int err;
        bool writing;
        uint32_t os;
    } cases[] = {
        {ENOENT, false, 2},      {ENOTDIR, false, 3},  {ENAMETOOLONG, false, 3}, {ELOOP, false, 3},
        {EMFILE, false, 4},      {ENFILE, false, 4},   {EACCES, false, 5},       {EPERM, false, 5},
        {EISDIR, true, 5},       {EBADF, true, 6},     {EROFS, true, 19},        {EIO, true, 29},
        {EIO, false, 30},        {EBUSY, false, 32},   {ETXTBSY, true, 32},      {ENOSPC, true, 112},
        {EDQUOT, true, 112},     {EEXIST, true, 183},  {ENOTEMPTY, true, 145},   {EPIPE, true, 31},
        {EINVAL, false, 31},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PosixErrorNumber(c.err, c.writing), c.os) << c.err;
}
#endif

}  // namespace
