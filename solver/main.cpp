// Reads four integers from "tovrax.in", writes into "tovrax.out" the zero-based position of the first largest
// of four products. A "// check:" comment names its check for the tests, which find the check's line by it.
#include "solver/main.h"

#include "runtime/runerror.h"
#include "textio/textio.h"

static int64_t A, B, C, D;
static int64_t M[5];  // M[1] to M[4]
static int64_t MAX;
static uint8_t K, I;
static TextRec F, G;

// Signed 64-bit arithmetic wraps around: the products are formed in
// unsigned arithmetic and read back as two's complement.
static int64_t Product(int64_t x, int64_t y, int64_t z, int64_t factor)
{
    auto u = [](int64_t v) { return static_cast<uint64_t>(v); };
    return static_cast<int64_t>((u(x) + u(y) - u(z)) * u(factor));
}

void program::main()
{
    InitializeUnits();

    Assign(F, "tovrax.in");
    Reset(F);
    IOCheck();  // check: reset
    Assign(G, "tovrax.out");
    Rewrite(G);
    IOCheck();  // check: rewrite

    A = ReadSigned(F);
    IOCheck();  // check: read A
    B = ReadSigned(F);
    IOCheck();  // check: read B
    C = ReadSigned(F);
    IOCheck();  // check: read C
    D = ReadSigned(F);
    IOCheck();  // check: read D
    ReadEnd(F);
    IOCheck();  // check: read end

    M[1] = Product(B, C, D, A);
    M[2] = Product(A, D, B, C);
    M[3] = Product(B, C, A, D);
    M[4] = Product(A, D, C, B);

    MAX = M[1];
    for (I = 1; I <= 4; I++) {
        if (M[I] > MAX) {
            MAX = M[I];
            K = static_cast<uint8_t>(I - 1);
        }
    }

    WriteUnsigned(G, 0, K);
    IOCheck();  // check: write K
    WriteEnd(G);
    IOCheck();  // check: write end

    Close(F);
    IOCheck();  // check: close F
    Close(G);
    IOCheck();  // check: close G

    Do_Exit();
}
