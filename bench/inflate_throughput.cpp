// The zlib decoder of the line reader against the distribution's zlib on
// the same bytes: each file is compressed once by zlib at its default
// level, then decoded by each in turn, many times, and the time of each is
// printed with the ratio of ours to zlib's. Then the same for streams
// whose blocks are many and small (valid streams a hostile or careless
// writer makes), made here from the largest file.
//   inflate_throughput FILE...
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lineinfo/decode/inflate.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

using Bytes = std::vector<uint8_t>;

// DEFLATE bits, least significant first, inside a zlib wrapper.
struct BitWriter {
    Bytes bytes{0x78, 0x01};
    uint32_t pending = 0;
    unsigned count = 0;
    void Bits(uint32_t v, unsigned n)
    {
        for (unsigned i = 0; i < n; i++) {
            pending |= ((v >> i) & 1u) << count;
            if (++count == 8) {
                bytes.push_back(static_cast<uint8_t>(pending));
                pending = count = 0;
            }
        }
    }
    void Align()
    {
        if (count != 0)
            Bits(0, 8 - count);
    }
};

// `empty` empty fixed-code blocks, then data in final stored blocks.
Bytes EmptyFixedBlocks(size_t empty, const Bytes& data)
{
    BitWriter w;
    for (size_t i = 0; i < empty; i++)
        w.Bits(0b010, 3), w.Bits(0, 7);  // not last, fixed; the end code, seven zero bits
    size_t at = 0;
    do {
        size_t n = std::min<size_t>(data.size() - at, 65535);
        bool last = at + n == data.size();
        w.Bits(last ? 1 : 0, 3);
        w.Align();
        w.Bits(static_cast<uint32_t>(n), 16);
        w.Bits(static_cast<uint32_t>(~n & 0xFFFF), 16);
        w.bytes.insert(w.bytes.end(), data.begin() + static_cast<long>(at),
                       data.begin() + static_cast<long>(at + n));
        at += n;
    } while (at < data.size());
    uLong adler = adler32(1, data.data(), static_cast<uInt>(data.size()));
    for (int k = 3; k >= 0; k--)
        w.bytes.push_back(static_cast<uint8_t>(adler >> (8 * k)));
    return w.bytes;
}

// data compressed by zlib with a flush of the given kind after every
// `every` bytes.
Bytes Flushed(const Bytes& data, size_t every, int flush)
{
    z_stream z{};
    deflateInit(&z, Z_DEFAULT_COMPRESSION);
    Bytes out(data.size() * 16 + 1024);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    for (size_t at = 0; at < data.size(); at += every) {
        size_t n = std::min(every, data.size() - at);
        z.next_in = const_cast<Bytes::value_type*>(data.data() + at);
        z.avail_in = static_cast<uInt>(n);
        deflate(&z, at + n == data.size() ? Z_FINISH : flush);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Decodes packed into data.size() bytes by each decoder in turn, for about
// 256 MiB of input and output together or 2 s; prints the best milliseconds of a
// decoding of each and their ratio.
bool Compare(const char* name, const Bytes& packed, const Bytes& data)
{
    Bytes out(data.size() + 1);
    size_t rounds = (size_t{256} << 20) / (packed.size() + data.size()) + 1;
    double ours = 1e30, theirs = 1e30, spent = 0;
    for (size_t r = 0; r < rounds && (r < 3 || spent < 2.0); r++) {
        auto started = std::chrono::steady_clock::now();
        auto t = std::chrono::steady_clock::now();
        if (ZlibDecode(packed.data(), packed.size(), out.data(), data.size()) != ZlibResult::Ok)
            return std::fprintf(stderr, "%s: our decoder failed\n", name), false;
        ours = std::min(ours, Seconds(t));
        t = std::chrono::steady_clock::now();
        uLongf n = data.size();
        if (uncompress(out.data(), &n, packed.data(), packed.size()) != Z_OK || n != data.size())
            return std::fprintf(stderr, "%s: zlib failed\n", name), false;
        theirs = std::min(theirs, Seconds(t));
        spent += Seconds(started);
    }
    std::printf("  %-44s %10zu %10zu %10.3f %10.3f %6.2fx\n", name, data.size(), packed.size(), ours * 1e3,
                theirs * 1e3, ours / theirs);
    return true;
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
            if (ZlibDecode(packed.data(), packed.size(), out.data(), out.size()) != ZlibResult::Ok)
                return std::fprintf(stderr, "%s: our decoder failed\n", argv[i]), 1;
            ours += Seconds(t);
            t = std::chrono::steady_clock::now();
            uLongf n = out.size();
            if (uncompress(out.data(), &n, packed.data(), packed.size()) != Z_OK || n != out.size())
                return std::fprintf(stderr, "%s: zlib failed\n", argv[i]), 1;
            theirs += Seconds(t);
        }
        if (ZlibDecode(packed.data(), packed.size(), out.data(), out.size()) != ZlibResult::Ok ||
            std::memcmp(out.data(), data.data(), data.size()) != 0)
            return std::fprintf(stderr, "%s: decoded bytes differ\n", argv[i]), 1;
        double mb = double(data.size()) * double(rounds) / 1e6;
        std::string name = argv[i];
        name = name.substr(name.rfind('/') + 1);
        std::printf("  %-28s %10zu %10zu %12.0f %12.0f %6.2fx\n", name.c_str(), data.size(), packed.size(),
                    mb / ours, mb / theirs, ours / theirs);
    }
    // The largest file, and its first 64 KiB.
    Bytes first;
    const char* firstName = "";
    for (int i = 1; i < argc; i++) {
        std::ifstream f(argv[i], std::ios::binary);
        Bytes data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (data.size() > first.size())
            first = data, firstName = std::strrchr(argv[i], '/') ? std::strrchr(argv[i], '/') + 1 : argv[i];
    }
    if (first.empty())
        return 0;
    Bytes head(first.begin(), first.begin() + static_cast<long>(std::min<size_t>(first.size(), 64 * 1024)));
    std::printf("\n  Many small blocks (best decoding of several; milliseconds):\n");
    std::printf("  %-44s %10s %10s %10s %10s %7s\n", "stream", "size", "stream", "ours ms", "zlib ms", "ratio");
    bool ok = Compare("10^6 empty fixed blocks, no bytes", EmptyFixedBlocks(1000000, {}), {}) &&
              Compare("10^6 empty fixed blocks, then 64 KiB stored", EmptyFixedBlocks(1000000, head), head) &&
              Compare("64 KiB, a partial flush after every byte", Flushed(head, 1, Z_PARTIAL_FLUSH), head) &&
              Compare("64 KiB, a sync flush after every byte", Flushed(head, 1, Z_SYNC_FLUSH), head) &&
              Compare("64 KiB, a block after every 64 bytes", Flushed(head, 64, Z_BLOCK), head) &&
              Compare(firstName, Flushed(first, first.size(), Z_FINISH), first);
    return ok ? 0 : 1;
}
