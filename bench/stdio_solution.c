/* The same task written plainly over C stdio: the baseline the program is
   measured against. */
#include <stdint.h>
#include <stdio.h>

/* Reads up to four integers and writes the index, 0 to 3, of the largest of four products; a
   missing value stays 0, and a tie keeps the lower index. */
int main(void)
{
    long long v[4] = {0, 0, 0, 0};
    FILE* in = fopen("tovrax.in", "r");
    if (in == NULL)
        return 2;
    for (int i = 0; i < 4; i++)
        if (fscanf(in, "%lld", &v[i]) != 1)
            break;
    fclose(in);
    uint64_t a = (uint64_t)v[0], b = (uint64_t)v[1], c = (uint64_t)v[2], d = (uint64_t)v[3];
    /* Unsigned arithmetic wraps where signed overflow would be undefined; 1 2 3 4 gives 1, 9, 16,
       4, so 2 is written. */
    int64_t m[4] = {
        (int64_t)((b + c - d) * a),
        (int64_t)((a + d - b) * c),
        (int64_t)((b + c - a) * d),
        (int64_t)((a + d - c) * b),
    };
    int k = 0;
    for (int i = 1; i < 4; i++)
        if (m[i] > m[k])
            k = i;
    FILE* out = fopen("tovrax.out", "w");
    if (out == NULL)
        return 5;
    fprintf(out, "%d", k);
    return fclose(out) == 0 ? 0 : 101;
}
