#include "runtime/runerror.h"
#include "textio/os.h"
#include "textio/textio.h"

TextRec Input;
TextRec Output;
TextRec StdOut;
TextRec ErrOutput;
TextRec StdErr;

// Standard handles are devices, so every output channel here flushes at
// the end of each statement.
void SysInitStdIO()
{
    do_stdhandles(StdInputHandle, StdOutputHandle, StdErrorHandle);
    OpenStdIO(Input, ModeInput, StdInputHandle);
    OpenStdIO(Output, ModeOutput, StdOutputHandle);
    OpenStdIO(StdOut, ModeOutput, StdOutputHandle);
    OpenStdIO(ErrOutput, ModeOutput, StdErrorHandle);
    OpenStdIO(StdErr, ModeOutput, StdErrorHandle);
}

void SysFlushStdIO()
{
    static TextRec* const channels[] = {&Output, &ErrOutput, &StdOut, &StdErr};
    for (TextRec* t : channels)
        if (t->Mode == ModeOutput)
            Flush(*t);
}
