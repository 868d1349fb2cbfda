#include "tests/support/childcheck.h"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

// The write end of the pipe to the parent in a child of RunCheckedInChild;
// -1 elsewhere.
static int checkPipe = -1;

void ChildCheckFailed(const char* file, int line, const std::string& what)
{
    std::string text =
        std::filesystem::path(file).filename().string() + ":" + std::to_string(line) + ": " + what;
    // The parent reads only once the child has ended: what fits in the
    // pipe's buffer is all that is written, so the write never waits.
    text.resize(std::min<size_t>(text.size(), PIPE_BUF));
    int fd = checkPipe >= 0 ? checkPipe : 2;
    for (size_t at = 0; at < text.size();) {
        ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n <= 0)
            break;
        at += static_cast<size_t>(n);
    }
    _exit(ChildCheckFailedStatus);
}

CheckedRun RunCheckedInChild(const std::function<void()>& fn, StdoutMode out)
{
    CheckedRun run;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        run.failed = "no pipe for the child's checks";
        return run;
    }
    checkPipe = fds[1];
    static_cast<RunResult&>(run) = RunInChild(fn, out);
    checkPipe = -1;
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        run.failed.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    return run;
}
