#pragma once

// A fingerprint of the running game for the whole-run tests: two runs that should be the same game
// frame by frame must give the same value after every frame.

#include "app/CApp.h"

#include <cstddef>
#include <cstdint>

// Every thing's id, position and animation state; of a unit with an AI, its behaviour and its
// locomotion (navigation position, heading, speed, gear, path point); and the console's input line
// and state.
uint64_t HashWorld(const CApp& app);

// FNV-1a over the bytes, continuing from nHash.
uint64_t MixHash(uint64_t nHash, const void* pData, size_t nSize);
