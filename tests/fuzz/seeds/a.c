/* A chain of calls entered at begin (the last routine, so that the others
   lie just before the entry point). */
int twice(int x)
{
    return x + x;
}
int work(int a)
{
    return twice(a) + 1;
}
void begin(void)
{
    for (;;)
        work(3);
}
