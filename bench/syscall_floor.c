/* The floor: only the system calls the task needs (open, read, open, write,
   close, exit), made directly, with no C library at all. It parses plain
   decimal tokens only; it exists to be timed, not to be correct. */
#include <stdint.h>

static long sys3(long n, long a, long b, long c)
{
    long r;
    __asm__ volatile("syscall" : "=a"(r) : "a"(n), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
    return r;
}

static char buf[256];

__attribute__((force_align_arg_pointer, noreturn)) void _start(void)
{
    int64_t v[4] = {0, 0, 0, 0};
    long fd = sys3(2, (long)"tovrax.in", 0, 0);
    long n = sys3(0, fd, (long)buf, sizeof buf);
    int i = 0;
    for (long p = 0; p < n && i < 4;) {
        while (p < n && buf[p] <= ' ')
            p++;
        int neg = p < n && buf[p] == '-';
        p += neg;
        uint64_t x = 0;
        int any = 0;
        while (p < n && buf[p] > ' ') {
            x = x * 10 + (uint64_t)(buf[p++] - '0');
            any = 1;
        }
        if (any)
            v[i++] = (int64_t)(neg ? 0 - x : x);
    }
    sys3(3, fd, 0, 0);
    uint64_t a = (uint64_t)v[0], b = (uint64_t)v[1], c = (uint64_t)v[2], d = (uint64_t)v[3];
    int64_t m[4] = {(int64_t)((b + c - d) * a), (int64_t)((a + d - b) * c), (int64_t)((b + c - a) * d),
                    (int64_t)((a + d - c) * b)};
    int k = 0;
    for (int j = 1; j < 4; j++)
        if (m[j] > m[k])
            k = j;
    char digit = (char)('0' + k);
    long out = sys3(2, (long)"tovrax.out", 01 | 0100 | 01000, 0666);
    sys3(1, out, (long)&digit, 1);
    sys3(3, out, 0, 0);
    sys3(60, 0, 0, 0);
    for (;;) {}
}
