#include "core/Random.h"

namespace
{
uint32_t g_nRandomSeed = 0;
}

int NextRandom()
{
    // Unsigned arithmetic gives the wrap-around modulo 2^32 without overflow.
    g_nRandomSeed = g_nRandomSeed * 214013u + 2531011u;
    return static_cast<int>((g_nRandomSeed >> 16) & 0x7FFFu);
}

float NextRandomFraction()
{
    return static_cast<float>(NextRandom()) / 32768.0f;
}

void SetRandomSeed(uint32_t nSeed)
{
    g_nRandomSeed = nSeed;
}

uint32_t GetRandomSeed()
{
    return g_nRandomSeed;
}
