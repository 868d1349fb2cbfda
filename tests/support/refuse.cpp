#include "tests/support/refuse.h"

#include <cstddef>
#include <elf.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

// The linker's name for the ELF header of the test program's own image.
extern "C" const Elf64_Ehdr __ehdr_start;

// The filter's name for the processor the calls come from: the machine of
// the program's own ELF header, as a 64-bit little-endian one.
static unsigned OwnArch()
{
    return __ehdr_start.e_machine | __AUDIT_ARCH_64BIT | __AUDIT_ARCH_LE;
}

static sock_filter Statement(unsigned short code, unsigned k)
{
    return sock_filter{code, 0, 0, k};
}

static sock_filter Jump(unsigned short code, unsigned k, unsigned char yes, unsigned char no)
{
    return sock_filter{code, yes, no, k};
}

bool RefuseCalls(const std::vector<Refusal>& refusals)
{
    const unsigned nrAt = offsetof(seccomp_data, nr), archAt = offsetof(seccomp_data, arch);
    const unsigned arg0At = offsetof(seccomp_data, args);  // low half on a little-endian machine
    std::vector<sock_filter> program = {
        Statement(BPF_LD | BPF_W | BPF_ABS, archAt),
        Jump(BPF_JMP | BPF_JEQ | BPF_K, OwnArch(), 1, 0),
        Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        Statement(BPF_LD | BPF_W | BPF_ABS, nrAt),
    };
    for (const Refusal& r : refusals) {
        unsigned fail = SECCOMP_RET_ERRNO | (static_cast<unsigned>(r.errnum) & SECCOMP_RET_DATA);
        if (r.minFd < 0) {
            program.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(r.number), 0, 1));
            program.push_back(Statement(BPF_RET | BPF_K, fail));
        } else {
            // Past the number's test: load the argument, test it, fail or
            // load the number again for the next refusal.
            program.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(r.number), 0, 4));
            program.push_back(Statement(BPF_LD | BPF_W | BPF_ABS, arg0At));
            program.push_back(Jump(BPF_JMP | BPF_JGE | BPF_K, static_cast<unsigned>(r.minFd), 0, 1));
            program.push_back(Statement(BPF_RET | BPF_K, fail));
            program.push_back(Statement(BPF_LD | BPF_W | BPF_ABS, nrAt));
        }
    }
    program.push_back(Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog fprog{static_cast<unsigned short>(program.size()), program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &fprog) == 0;
}

std::vector<Refusal> StatusRefusals(int errnum, bool older)
{
    std::vector<Refusal> r = {{SYS_statx, errnum}};
    if (older) {
        r.push_back({SYS_fstat, errnum});
        r.push_back({SYS_newfstatat, errnum});
    }
    return r;
}
