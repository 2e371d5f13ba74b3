#pragma once

#include <cstdint>

// The one random generator of the simulation. Its sequence must be reproducible:
// the input recorder compares the seed frame by frame during playback, so every call
// from game code counts. Main thread only; the input and network threads must never
// call it.

// seed = seed * 214013 + 2531011 (mod 2^32); returns bits 16..30 of the new seed (0..32767).
int NextRandom();
// One draw as a fraction in [0, 1): NextRandom() / 32768.
float NextRandomFraction();

void SetRandomSeed(uint32_t nSeed);
uint32_t GetRandomSeed();
