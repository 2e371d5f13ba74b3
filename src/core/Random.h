#pragma once

#include <cstdint>

// The one random generator of the simulation. Its sequence must be reproducible:
// the input recorder compares the seed frame by frame during playback, so every call
// from game code counts. Main thread only; the input and network threads must never
// call it.

namespace RandomDetail
{
// The generator's state. Only the functions of this header and Random.cpp touch it; it lives here
// so that the draws, millions of them in a busy frame, are inlined where they are made.
inline uint32_t g_nSeed = 0;
// While a drawing scope is open, g_nSeed holds the drawing generator's state and this the game's.
inline uint32_t g_nOtherSeed = 0;
inline int g_nDrawingDepth = 0;
} // namespace RandomDetail

// seed = seed * 214013 + 2531011 (mod 2^32); returns bits 16..30 of the new seed (0..32767).
inline int NextRandom()
{
    // Unsigned arithmetic gives the wrap-around modulo 2^32 without overflow.
    RandomDetail::g_nSeed = RandomDetail::g_nSeed * 214013u + 2531011u;
    return static_cast<int>((RandomDetail::g_nSeed >> 16) & 0x7FFFu);
}
// One draw as a fraction in [0, 1): NextRandom() / 32768.
float NextRandomFraction();

void SetRandomSeed(uint32_t nSeed);
uint32_t GetRandomSeed();

// The player's own drawing (a placement's previews and rings, whose particles are born at random)
// draws from a generator of its own while one of these is open, so the game's generator stays
// where it was whatever the player is shown: a client's previews must not part its sequence from
// the host's. The drawing generator follows the same rule from its own state, which no saved game
// or recording holds. Scopes nest; the outermost one switches. Inside one, GetRandomSeed and
// SetRandomSeed see the drawing generator. Main thread only, as the generator is.
class CDrawingRandomScope
{
public:
    explicit CDrawingRandomScope(bool bOn = true) : m_bOn(bOn)
    {
        if (m_bOn && RandomDetail::g_nDrawingDepth++ == 0)
            Switch();
    }
    ~CDrawingRandomScope()
    {
        if (m_bOn && --RandomDetail::g_nDrawingDepth == 0)
            Switch();
    }
    CDrawingRandomScope(const CDrawingRandomScope&) = delete;
    CDrawingRandomScope& operator=(const CDrawingRandomScope&) = delete;

private:
    static void Switch()
    {
        const uint32_t nSeed = RandomDetail::g_nSeed;
        RandomDetail::g_nSeed = RandomDetail::g_nOtherSeed;
        RandomDetail::g_nOtherSeed = nSeed;
    }
    bool m_bOn;
};
