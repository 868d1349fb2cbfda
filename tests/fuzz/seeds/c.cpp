// A member routine of a structure in a namespace, and routines inlined into
// the entry point (begin, the last).
namespace shapes {
struct Box {
    int size;
    void grow(int by);
};
void Box::grow(int by)
{
    size += by;
}
}  // namespace shapes
static int triple(int x)
{
    return 3 * x;
}
volatile int input = 2;
volatile int sink;
extern "C" void begin()
{
    shapes::Box box{1};
    for (;;) {
        box.grow(triple(input));
        sink = box.size;
    }
}
