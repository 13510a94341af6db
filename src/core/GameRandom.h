#pragma once
// The game's random source: a seeded PCG32 that maps raw bits to ranges itself (no standard
// distributions, whose output differs between libraries), so seeded runs repeat everywhere.
#include <cstdint>

class GameRandom {
public:
    static void Seed(uint64_t seed);
    static uint32_t NextU32();
    // Uniform in [min, max) (max > min), unbiased.
    static int Range(int min, int max);
    // Uniform in [min, max).
    static float Range(float min, float max);
    static float Value();   // [0, 1)
};
