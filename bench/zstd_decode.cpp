// Decode throughput of the program's Zstandard decoder against the system's
// decoder library on the same frames, measured in the same run.
//   zstd_decode FILE.zst...
// Each file is decoded by both in turn, rounds alternating, and the best
// round of each is kept. Prints MB/s of each and the ratio of their times.
// Then the same for frames of many small blocks (valid frames a hostile or
// careless writer makes), made here, some from the largest file's content.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <zstd.h>

#include "bench/benchfiles.h"
#include "lineinfo/decode/zstd.h"

using Bytes = std::vector<unsigned char>;

static void Put(Bytes& b, std::initializer_list<unsigned char> bytes)
{
    b.insert(b.end(), bytes);
}

static void BlockHead(Bytes& b, unsigned type, size_t size, bool last)
{
    uint32_t h = (last ? 1u : 0u) | type << 1 | static_cast<uint32_t>(size) << 3;
    Put(b, {static_cast<unsigned char>(h), static_cast<unsigned char>(h >> 8),
            static_cast<unsigned char>(h >> 16)});
}

// A frame of "abcd", then `blocks` blocks of one sequence each in the
// predefined codes: no literals, a match of 3 at the second repeated offset
// (every state 0, no additional bits).
static Bytes PredefinedBlocks(size_t blocks, size_t& size)
{
    size = 4 + 3 * blocks;
    Bytes b = {0x28, 0xb5, 0x2f, 0xfd, 0x80, 0x00};  // a 1 KiB window, the content size in four bytes
    for (int k = 0; k < 4; k++)
        b.push_back(static_cast<unsigned char>(size >> (8 * k)));
    BlockHead(b, 0, 4, false);
    Put(b, {'a', 'b', 'c', 'd'});
    for (size_t i = 0; i < blocks; i++) {
        BlockHead(b, 2, 6, i + 1 == blocks);
        Put(b, {0x00, 0x01, 0x00, 0x00, 0x00, 0x02});
    }
    return b;
}

// data compressed by the library with a flush after every `every` bytes,
// each flush ending a block.
static Bytes Flushed(const Bytes& data, size_t every)
{
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setPledgedSrcSize(c, data.size());
    Bytes out(ZSTD_compressBound(data.size()) + data.size() / every * 8 + 1024);
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    for (size_t at = 0; at < data.size(); at += every) {
        size_t n = std::min(every, data.size() - at);
        ZSTD_inBuffer i{data.data() + at, n, 0};
        ZSTD_compressStream2(c, &o, &i, at + n == data.size() ? ZSTD_e_end : ZSTD_e_flush);
    }
    ZSTD_freeCCtx(c);
    out.resize(o.pos);
    return out;
}

// Best of several decodings by each of packed into size bytes; false when
// they disagree.
static bool Compare(ZSTD_DCtx* context, const char* name, const Bytes& packed, size_t size)
{
    Bytes ours(size), theirs(size);
    BestTimes best = BestOfRounds(
        7, 1,
        [&] { return ZstdDecode(packed.data(), packed.size(), ours.data(), ours.size()) == ZstdResult::Ok; },
        [&] {
            return ZSTD_decompressDCtx(context, theirs.data(), theirs.size(), packed.data(), packed.size()) ==
                   size;
        });
    if (!best.ok || ours != theirs) {
        std::fprintf(stderr, "%s: the decoders disagree\n", name);
        return false;
    }
    std::printf("  %-40s %10zu %10zu %10.2f %10.2f %7.2fx\n", name, packed.size(), size, best.ours * 1e3,
                best.theirs * 1e3, best.ours / best.theirs);
    return true;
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
        BestTimes best = BestOfRounds(
            15, calls,
            [&] { return ZstdDecode(in.data(), in.size(), ours.data(), ours.size()) == ZstdResult::Ok; },
            [&] {
                return ZSTD_decompressDCtx(context, theirs.data(), theirs.size(), in.data(), in.size()) == size;
            });
        if (!best.ok || ours != theirs) {
            std::fprintf(stderr, "%s: the decoders disagree\n", argv[a]);
            status = 1;
            continue;
        }
        const char* name = std::strrchr(argv[a], '/');
        std::printf("  %-28s %10zu %10llu %12.0f %12.0f %7.2fx\n", name ? name + 1 : argv[a], in.size(), size,
                    static_cast<double>(size) / best.ours / 1e6, static_cast<double>(size) / best.theirs / 1e6,
                    best.ours / best.theirs);
    }
    // The largest file's content, as the text the small blocks hold.
    Bytes text;
    for (int a = 1; a < argc; a++) {
        Bytes in = ReadFile(argv[a]);
        unsigned long long size = ZSTD_getFrameContentSize(in.data(), in.size());
        if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size <= text.size())
            continue;
        text.resize(size);
        ZSTD_decompressDCtx(context, text.data(), text.size(), in.data(), in.size());
    }
    std::printf("\n  Many small blocks (best of 7 decodings; milliseconds):\n");
    std::printf("  %-40s %10s %10s %10s %10s %8s\n", "frame", "packed", "plain", "ours ms", "library ms",
                "ratio");
    size_t size;
    Bytes predefined = PredefinedBlocks(1000000, size);
    if (!Compare(context, "10^6 blocks in the predefined codes", predefined, size))
        status = 1;
    for (size_t every : {size_t{16}, size_t{256}}) {
        if (text.empty())
            break;
        char name[64];
        std::snprintf(name, sizeof name, "%zu bytes, a flush after every %zu", text.size(), every);
        if (!Compare(context, name, Flushed(text, every), text.size()))
            status = 1;
    }
    ZSTD_freeDCtx(context);
    return status;
}
