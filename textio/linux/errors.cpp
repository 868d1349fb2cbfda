// Linux errors as the home platform's OS error numbers, so the I/O result
// table is the same on every platform.
#include "textio/linux/errors.h"

#include "textio/linux/syscall.h"
#include "textio/textio.h"

uint32_t PosixErrorNumber(int err, bool writing)
{
    using namespace kernel;
    switch (err) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR: return 5;
    case EBADF: return 6;
    case EROFS: return 19;
    case EIO: return writing ? 29 : 30;
    case EBUSY:
    case ETXTBSY: return 32;
    case ENOSPC:
    case EDQUOT: return 112;
    case EEXIST: return 183;
    case ENOTEMPTY: return 145;
    default: return 31;
    }
}

void StoreOSError(long result, bool writing)
{
    Errno2InOutRes(PosixErrorNumber(static_cast<int>(-result), writing));
}
