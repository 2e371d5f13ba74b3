#pragma once

#include <cstdint>

// The music's own random numbers: which track plays, when it changes and where an ambience loop
// starts. They are the game generator's kind of draw (15 bits from the same recurrence) but not
// its sequence: music and its options are each player's own (a level of 0 draws nothing), and a
// draw from the game's generator would make two machines of one network game, or a replay with
// other options, play different games. Seeded from the game's seed at start-up, so a recorded
// session still hears the same music. Main thread only.
namespace MusicRandom
{
void Seed(uint32_t nSeed);
uint32_t GetSeed();
// 0..32767.
int Next();
} // namespace MusicRandom
