/*
 * Draws PCG32 numbers from one shared state, which seeds itself from the clock if nothing called
 * Seed before the first draw.
 */
#include "core/GameRandom.h"

#include <chrono>

namespace {
uint64_t g_state = 0x853c49e6748fea9bULL;
uint64_t g_inc = 0xda3e39cb94b95bdbULL;
bool g_seeded = false;

void EnsureSeeded() {
    if (!g_seeded) GameRandom::Seed(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
}
}  // namespace

void GameRandom::Seed(uint64_t seed) {
    // Must come before the NextU32 calls, which would otherwise seed again without end.
    g_seeded = true;
    g_state = 0;
    g_inc = (seed << 1u) | 1u;
    NextU32();
    g_state += seed;
    NextU32();
}

uint32_t GameRandom::NextU32() {
    if (!g_seeded) EnsureSeeded();
    uint64_t old = g_state;
    g_state = old * 6364136223846793005ULL + g_inc;
    uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = uint32_t(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

int GameRandom::Range(int min, int max) {
    if (max <= min) return min;
    uint32_t span = uint32_t(int64_t(max) - int64_t(min));
    // Reject the top sliver so every value is equally likely.
    uint32_t limit = uint32_t(-span) % span;
    uint32_t r;
    // For a span of 10 the limit is 6, so 0 to 5 are redrawn and the other 4294967290 values
    // divide evenly.
    do r = NextU32();
    while (r < limit);
    return int(int64_t(min) + int64_t(r % span));
}

// 24 bits fit a float exactly, so the result stays below 1.
float GameRandom::Value() { return float(NextU32() >> 8) / float(1u << 24); }

float GameRandom::Range(float min, float max) { return min + (max - min) * Value(); }
