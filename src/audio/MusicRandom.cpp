/*
 * Steps one file-wide 32-bit seed and returns its bits 16 to 30; seed 0 first gives 38.
 */
#include "audio/MusicRandom.h"

namespace
{
uint32_t g_nMusicSeed = 0;
}

namespace MusicRandom
{
void Seed(uint32_t nSeed)
{
    g_nMusicSeed = nSeed;
}

uint32_t GetSeed()
{
    return g_nMusicSeed;
}

int Next()
{
    g_nMusicSeed = g_nMusicSeed * 214013u + 2531011u;
    return static_cast<int>((g_nMusicSeed >> 16) & 0x7FFFu);
}
} // namespace MusicRandom
