// The zlib decoder of the line reader against the distribution's zlib on
// the same bytes: each file is compressed once by zlib at its default
// level, then decoded by each in turn, many times, and the time of each is
// printed with the ratio of ours to zlib's.
//   inflate_throughput FILE...
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lineinfo/inflate.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv)
{
    std::printf("  %-28s %10s %10s %12s %12s %7s\n", "bytes", "size", "stream", "ours MB/s", "zlib MB/s",
                "ratio");
    for (int i = 1; i < argc; i++) {
        std::ifstream f(argv[i], std::ios::binary);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (data.empty()) {
            std::fprintf(stderr, "%s: empty or unreadable\n", argv[i]);
            return 1;
        }
        uLongf packedSize = compressBound(data.size());
        std::vector<uint8_t> packed(packedSize);
        if (compress(packed.data(), &packedSize, data.data(), data.size()) != Z_OK)
            return 1;
        packed.resize(packedSize);
        std::vector<uint8_t> out(data.size());
        // About 512 MiB of output for each decoder, taken in turns.
        size_t rounds = (size_t{512} << 20) / data.size() + 1;
        double ours = 0, theirs = 0;
        for (size_t r = 0; r < rounds; r++) {
            auto t = std::chrono::steady_clock::now();
            if (!ZlibDecode(packed.data(), packed.size(), out.data(), out.size()))
                return std::fprintf(stderr, "%s: our decoder failed\n", argv[i]), 1;
            ours += Seconds(t);
            t = std::chrono::steady_clock::now();
            uLongf n = out.size();
            if (uncompress(out.data(), &n, packed.data(), packed.size()) != Z_OK || n != out.size())
                return std::fprintf(stderr, "%s: zlib failed\n", argv[i]), 1;
            theirs += Seconds(t);
        }
        if (!ZlibDecode(packed.data(), packed.size(), out.data(), out.size()) ||
            std::memcmp(out.data(), data.data(), data.size()) != 0)
            return std::fprintf(stderr, "%s: decoded bytes differ\n", argv[i]), 1;
        double mb = double(data.size()) * double(rounds) / 1e6;
        std::string name = argv[i];
        name = name.substr(name.rfind('/') + 1);
        std::printf("  %-28s %10zu %10zu %12.0f %12.0f %6.2fx\n", name.c_str(), data.size(), packed.size(),
                    mb / ours, mb / theirs, ours / theirs);
    }
    return 0;
}
