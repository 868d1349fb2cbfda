// Decode throughput of the program's Zstandard decoder against the system's
// decoder library on the same frames, measured in the same run.
//   zstd_decode FILE.zst...
// Each file is decoded by both in turn, rounds alternating, and the best
// round of each is kept. Prints MB/s of each and the ratio of their times.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <zstd.h>

#include "lineinfo/zstd.h"

static std::vector<unsigned char> ReadFile(const char* path)
{
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return bytes;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

static double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int main(int argc, char** argv)
{
    ZSTD_DCtx* context = ZSTD_createDCtx();
    int status = 0;
    std::printf("  %-28s %10s %10s %12s %12s %8s\n", "frames", "packed", "plain", "ours MB/s", "library MB/s",
                "ratio");
    for (int a = 1; a < argc; a++) {
        std::vector<unsigned char> in = ReadFile(argv[a]);
        unsigned long long size = ZSTD_getFrameContentSize(in.data(), in.size());
        if (in.empty() || size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN) {
            std::fprintf(stderr, "%s: not a frame with its content size\n", argv[a]);
            status = 1;
            continue;
        }
        std::vector<unsigned char> ours(size), theirs(size);
        // Enough calls per round for about 20 ms of work.
        int calls = static_cast<int>(2e7 / static_cast<double>(size + 1000)) + 1;
        double bestOurs = 1e30, bestTheirs = 1e30;
        bool ok = true;
        for (int round = 0; round < 15; round++) {
            double t0 = Now();
            for (int k = 0; k < calls; k++)
                ok &= ZstdDecode(in.data(), in.size(), ours.data(), ours.size());
            double t1 = Now();
            for (int k = 0; k < calls; k++)
                ok &= ZSTD_decompressDCtx(context, theirs.data(), theirs.size(), in.data(), in.size()) == size;
            double t2 = Now();
            bestOurs = std::min(bestOurs, (t1 - t0) / calls);
            bestTheirs = std::min(bestTheirs, (t2 - t1) / calls);
        }
        if (!ok || ours != theirs) {
            std::fprintf(stderr, "%s: the decoders disagree\n", argv[a]);
            status = 1;
            continue;
        }
        const char* name = std::strrchr(argv[a], '/');
        std::printf("  %-28s %10zu %10llu %12.0f %12.0f %7.2fx\n", name ? name + 1 : argv[a], in.size(), size,
                    static_cast<double>(size) / bestOurs / 1e6, static_cast<double>(size) / bestTheirs / 1e6,
                    bestOurs / bestTheirs);
    }
    ZSTD_freeDCtx(context);
    return status;
}
