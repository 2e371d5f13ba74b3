#pragma once

// What the sound and music steps share: the tool's own noise and the clamp to a 16-bit sample.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace DataTool
{

// A small linear congruential generator: the tool must not touch the game's random numbers, and every
// build makes the same bytes.
class CNoise
{
public:
    explicit CNoise(uint32_t nSeed) : m_nState(nSeed) {}
    // -1 .. 1
    double Next()
    {
        m_nState = m_nState * 1664525u + 1013904223u;
        return static_cast<double>(m_nState >> 8) / 8388608.0 - 1.0;
    }

private:
    uint32_t m_nState;
};

inline int16_t ToSample(double f)
{
    return static_cast<int16_t>(std::lround(std::clamp(f, -1.0, 1.0) * 32000.0));
}

} // namespace DataTool
