#include "core/Random.h"

float NextRandomFraction()
{
    return static_cast<float>(NextRandom()) / 32768.0f;
}

void SetRandomSeed(uint32_t nSeed)
{
    RandomDetail::g_nSeed = nSeed;
}

uint32_t GetRandomSeed()
{
    return RandomDetail::g_nSeed;
}
