// The operating-system layer over POSIX. OS errors are translated into the
// home platform's error numbers, so the I/O result table is the same on
// every platform.
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include "textio/os.h"
#include "textio/textio.h"

// ---- Files ----

uint32_t PosixErrorNumber(int err, bool writing)
{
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

static void StoreOSError(bool writing)
{
    Errno2InOutRes(PosixErrorNumber(errno, writing));
    errno = 0;
}

void do_open(TextRec& t, const char* name, int request)
{
    t.Handle = UnusedHandle;
    int flags = O_NOCTTY | (request == OpenRead ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC);
    int fd;
    do
        fd = open(name, flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        StoreOSError(request != OpenRead);
        return;
    }
    // A directory opens for reading here but not on the home platform.
    struct stat st;
    if (request == OpenRead && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        Errno2InOutRes(5);
        return;
    }
    t.Handle = fd;
}

int64_t do_read(int64_t h, uint8_t* buffer, int64_t n)
{
    ssize_t count;
    do
        count = read(static_cast<int>(h), buffer, static_cast<size_t>(n));
    while (count < 0 && errno == EINTR);
    if (count < 0) {
        StoreOSError(false);
        return 0;
    }
    return count;
}

int64_t do_write(int64_t h, const uint8_t* buffer, int64_t n)
{
    ssize_t count = write(static_cast<int>(h), buffer, static_cast<size_t>(n));
    if (count < 0) {
        StoreOSError(true);
        return 0;
    }
    return count;
}

void do_close(int64_t h)
{
    if (!do_isdevice(h))
        close(static_cast<int>(h));
}

// ---- Process ----

// A standard descriptor the process was started without is UnusedHandle, so
// a file that a later open gives that number is never taken for a device.
void do_stdhandles(int64_t& in, int64_t& out, int64_t& err)
{
    int64_t* handles[3] = {&in, &out, &err};
    for (int fd = 0; fd < 3; fd++)
        *handles[fd] = fcntl(fd, F_GETFD) == -1 ? UnusedHandle : fd;
}

void do_exitprocess(int32_t status)
{
    _exit(status);
}

// Clears the frame pointer so that main's saved caller frame is null.
extern "C" [[noreturn]] void do_callmain_entry(void (*main)());
asm(R"(
    .text
    .globl do_callmain_entry
    .type do_callmain_entry, @function
do_callmain_entry:
    push %rbp
    xor %ebp, %ebp
    call *%rdi
    ud2
    .size do_callmain_entry, .-do_callmain_entry
)");

void do_callmain(void (*main)())
{
    do_callmain_entry(main);
}

// ---- Faults and the guard ----

static FaultFunc OnFault;
alignas(16) static uint8_t AltStack[256 * 1024];
static sigjmp_buf GuardJump;
static volatile bool GuardActive;

// A stack overflow shows as an unmapped access next to the stack pointer.
static bool IsStackOverflow(const siginfo_t* si, uintptr_t sp)
{
    uintptr_t addr = reinterpret_cast<uintptr_t>(si->si_addr);
    return si->si_code == SEGV_MAPERR && addr + 64 * 1024 >= sp && addr <= sp + 4096;
}

static uint16_t FaultCode(int sig, const siginfo_t* si, uintptr_t sp)
{
    switch (sig) {
    case SIGFPE: return si->si_code == FPE_INTDIV ? 200 : 207;
    case SIGSEGV: return IsStackOverflow(si, sp) ? 202 : 216;
    default: return 216;
    }
}

static void FaultSignal(int sig, siginfo_t* si, void* context)
{
    static volatile int faults = 0;
    const mcontext_t& mc = static_cast<ucontext_t*>(context)->uc_mcontext;
    uint16_t code = FaultCode(sig, si, static_cast<uintptr_t>(mc.gregs[REG_RSP]));
    // A report that keeps faulting outside the guard ends the process.
    faults = faults + 1;
    if (faults > 16)
        _exit(code);
    void* pc = reinterpret_cast<void*>(mc.gregs[REG_RIP]);
    void* frame = reinterpret_cast<void*>(mc.gregs[REG_RBP]);
    OnFault(code, pc, frame);
}

void do_installfaulthandler(FaultFunc onfault)
{
    OnFault = onfault;
    stack_t ss{};
    ss.ss_sp = AltStack;
    ss.ss_size = sizeof AltStack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa{};
    sa.sa_sigaction = FaultSignal;
    // SA_NODEFER: a fault inside the report (the guarded frame walk) must
    // reach the handler again rather than kill the process.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    static const int faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
    for (int sig : faults)
        sigaction(sig, &sa, nullptr);
    // A report written into a closed pipe fails with a code, like any write.
    signal(SIGPIPE, SIG_IGN);
}

bool do_guarded(void (*fn)(void*), void* arg)
{
    if (sigsetjmp(GuardJump, 1) != 0) {
        GuardActive = false;
        return false;
    }
    GuardActive = true;
    fn(arg);
    GuardActive = false;
    return true;
}

bool do_inguard()
{
    return GuardActive;
}

void do_unwindguard()
{
    siglongjmp(GuardJump, 1);
}

// ---- The program's own image ----

bool do_mapfile(const char* path, MappedFile& m)
{
    m = MappedFile{};
    int fd = open(path != nullptr ? path : "/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    void* p = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (p == MAP_FAILED)
        return false;
    m = MappedFile{static_cast<const uint8_t*>(p), static_cast<size_t>(st.st_size), static_cast<uint64_t>(st.st_dev),
                   static_cast<uint64_t>(st.st_ino),
                   static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(st.st_mtim.tv_nsec)};
    return true;
}

void do_unmapfile(MappedFile& m)
{
    if (m.data != nullptr)
        munmap(const_cast<uint8_t*>(m.data), m.size);
    m = MappedFile{};
}

bool do_selfpath(char* buffer, size_t cap)
{
    ssize_t n = readlink("/proc/self/exe", buffer, cap);
    if (n <= 0 || static_cast<size_t>(n) >= cap)
        return false;
    buffer[n] = 0;
    return true;
}

uint64_t do_moduleanchor()
{
    return getauxval(AT_ENTRY);
}
