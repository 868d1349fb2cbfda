// Decode time of the line-information reader's xz decoder against the
// distribution's liblzma on the same streams, measured in the same run.
//   xz_decode FILE.xz...
// Each file is decoded by both in turn, rounds alternating, and the best
// round of each is kept. Prints MB/s of each and the ratio of their times.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <lzma.h>

#include "bench/benchfiles.h"
#include "lineinfo/decode/xz.h"

// The library's one-call decoder, concatenated streams allowed; true when it
// made exactly out's size.
static bool TheirDecode(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    uint64_t memlimit = UINT64_MAX;
    size_t inPos = 0, outPos = 0;
    lzma_ret r = lzma_stream_buffer_decode(&memlimit, LZMA_CONCATENATED, nullptr, in.data(), &inPos, in.size(),
                                           out.data(), &outPos, out.size());
    return r == LZMA_OK && outPos == out.size();
}

int main(int argc, char** argv)
{
    int status = 0;
    std::printf("  %-28s %10s %10s %12s %12s %8s\n", "stream", "packed", "plain", "ours MB/s", "library MB/s",
                "ratio");
    for (int a = 1; a < argc; a++) {
        std::vector<uint8_t> in = ReadFile(argv[a]);
        uint64_t size = 0;
        if (in.empty() || XzDecodedSize({in.data(), in.size()}, size) != XzResult::Ok) {
            std::fprintf(stderr, "%s: not an .xz stream\n", argv[a]);
            status = 1;
            continue;
        }
        std::vector<uint8_t> ours(size), theirs(size);
        // Enough calls per round for about 50 ms of work.
        int calls = static_cast<int>(2e6 / static_cast<double>(size + 1000)) + 1;
        BestTimes best = BestOfRounds(
            9, calls,
            [&] {
                return XzDecode({in.data(), in.size()}, ours.data(), ours.size()) == XzResult::Ok;
            },
            [&] { return TheirDecode(in, theirs); });
        if (!best.ok || ours != theirs) {
            std::fprintf(stderr, "%s: the decoders disagree\n", argv[a]);
            status = 1;
            continue;
        }
        const char* name = std::strrchr(argv[a], '/');
        std::printf("  %-28s %10zu %10llu %12.0f %12.0f %7.2fx\n", name ? name + 1 : argv[a], in.size(),
                    static_cast<unsigned long long>(size), static_cast<double>(size) / best.ours / 1e6,
                    static_cast<double>(size) / best.theirs / 1e6, best.ours / best.theirs);
    }
    return status;
}
