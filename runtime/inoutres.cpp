/*
 * Holds the pending I/O result, which starts out as none.
 */
#include "runtime/inoutres.h"

uint16_t InOutRes = 0;
