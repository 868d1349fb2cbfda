// tovrax with a stand-in process entry that hands the run-time a stale
// standard output, as a parent can (STARTF_USESTDHANDLES without
// inheritance): a handle value that is not open in this process, and that
// the program's second CreateFileA ("tovrax.out", after "tovrax.in") gets
// again. Both freed values are the next two the process hands out, whether
// it takes the lowest free one or the last one freed.
#include "tests/windows/win32.h"

#include "textio/os.h"

int main()
{
    HANDLE first = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE second = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(second);
    CloseHandle(first);
    SetStdHandle(STD_OUTPUT_HANDLE, second);
    ProgramEntry();
}
