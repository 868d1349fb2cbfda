#pragma once
// What the decoders' benchmarks share: a whole file's bytes, and the clock.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

// The bytes of the file at path; none when it cannot be read.
inline std::vector<uint8_t> ReadFile(const char* path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

// Seconds on the steady clock.
inline double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The best time of one call of each of two decoders over `rounds` rounds of
// `calls` calls, the two taking turns in each round so that both see the
// same machine; ok is false when any call reported a failure.
struct BestTimes {
    double ours, theirs;
    bool ok;
};
template <typename Ours, typename Theirs>
BestTimes BestOfRounds(int rounds, int calls, Ours ours, Theirs theirs)
{
    BestTimes best{1e30, 1e30, true};
    for (int round = 0; round < rounds; round++) {
        double t0 = Now();
        for (int k = 0; k < calls; k++)
            best.ok &= ours();
        double t1 = Now();
        for (int k = 0; k < calls; k++)
            best.ok &= theirs();
        double t2 = Now();
        best.ours = std::min(best.ours, (t1 - t0) / calls);
        best.theirs = std::min(best.theirs, (t2 - t1) / calls);
    }
    return best;
}
