#pragma once

// What the particle routines ask of the rest of the game, in one place: the two forms of a random
// number, the running effect's fire values, and the world around it. Every accessor answers
// something usable when the world or the application is absent (tests, the data tool).

#include "core/CVector3.h"
#include "core/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

class CFireManager;
class CParticleSystemSetting;
class CTorch;

namespace ParticleServices
{
// r / 32768, in [0, 1): one draw of the simulation's generator.
inline float RandomUnit()
{
    return static_cast<float>(NextRandom()) * 0.000030517578125f;
}
// r / 32767, in [0, 1]: one draw.
inline float RandomUnitClosed()
{
    return static_cast<float>(NextRandom()) / 32767.0f;
}
// std::nearbyint in the round-to-nearest mode the game keeps (ties to even), without the library
// call: adding and taking away 2^23 rounds a float of smaller magnitude to a whole number.
inline float RoundToNearest(float f)
{
    constexpr float TWO_POW_23 = 8388608.0f;
    const float a = std::fabs(f);
    if (!(a < TWO_POW_23))
        return f; // whole already, infinite or NaN
    return std::copysign((a + TWO_POW_23) - TWO_POW_23, f);
}
// Each byte channel blended from one colour towards another: c + t (e - c), rounded. Inline: every
// particle's quad asks it when its system has an end colour.
inline uint32_t BlendColor(uint32_t dwFrom, uint32_t dwTo, float t)
{
    uint32_t dwOut = 0;
    for (int nShift = 0; nShift < 32; nShift += 8)
    {
        const float c = static_cast<float>((dwFrom >> nShift) & 0xFF);
        const float e = static_cast<float>((dwTo >> nShift) & 0xFF);
        const float f = std::clamp(RoundToNearest(c + t * (e - c)), 0.0f, 255.0f);
        dwOut |= static_cast<uint32_t>(f) << nShift;
    }
    return dwOut;
}
// The particle system being processed (g_pCurrentFireComponent); null when the current
// component is of another type.
const CParticleSystemSetting* CurrentSystem();
// The strength of the current torch's fire, 0 without one.
float Strength(const CTorch* pTorch);
// The world's fire manager, or null.
CFireManager* FireManager();
bool IsInGameState();
// The application's real frame time, 0 without an application.
float RealFrameTime();
CVector3 Wind();
// The higher of the ground and the water under the point; -1e30 without a world.
float SurfaceHeightAt(const CVector3& vPoint);
} // namespace ParticleServices
