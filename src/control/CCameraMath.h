#pragma once

// Small helpers the camera's files share: clamping, signs and angles wrapped into (-pi, pi].

#include <cmath>

namespace CameraMath
{
constexpr float PI = 3.1415927f;

inline float Clamp(float f, float fLow, float fHigh)
{
    return std::fmin(std::fmax(f, fLow), fHigh);
}

inline float Sign(float f)
{
    return f > 0.0f ? 1.0f : (f < 0.0f ? -1.0f : 0.0f);
}

// Into (-pi, pi]; a value that is not finite becomes 0.
inline float WrapAngle(float f)
{
    if (!std::isfinite(f))
        return 0.0f;
    f = std::remainder(f, 2.0f * PI);
    if (f <= -PI)
        f += 2.0f * PI;
    return f;
}
} // namespace CameraMath
