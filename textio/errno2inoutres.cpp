/*
 * Maps OS error codes to the codes kept in InOutRes.
 */
#include "runtime/inoutres.h"
#include "textio/textio.h"

uint16_t OSErrorToInOutRes(uint32_t oserror)
{
    // The range 19 to 31 becomes 150 to 162; 21, for example, gives 152.
    if (oserror >= 19 && oserror <= 31)
        return static_cast<uint16_t>(oserror + 131);
    switch (oserror) {
    case 32:   // sharing violation
    case 145:  // directory not empty
    case 183:  // already exists
        return 5;
    case 112:  // disk full
        return 101;
    default: return static_cast<uint16_t>(oserror);
    }
}

void Errno2InOutRes(uint32_t oserror)
{
    InOutRes = OSErrorToInOutRes(oserror);
}
