/* Routines placed in three sections (hot, cold and ordinary text), so that
   an optimised unit's code is a list of address ranges, not one span; the
   input is read through a volatile so the calls stay. */
__attribute__((cold, noinline)) int cold(int x)
{
    return x - 7;
}
__attribute__((hot, noinline)) int hot(int a)
{
    return a > 3 ? cold(a) * 3 : a;
}
volatile int input = 5;
volatile int sink;
void begin(void)
{
    for (;;)
        sink = hot(input);
}
