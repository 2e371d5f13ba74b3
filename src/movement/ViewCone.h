#pragma once

// The field-of-view test of sight: whether a direction lies within half a field of view of the
// way a unit looks, measured in the plane. Main thread only (it keeps the bounds of the last
// field of view it was asked about).

#include "core/CVector3.h"

#include <cmath>
#include <limits>

namespace ViewCone
{
// The cosines that decide a field without the arc cosine: a cosine above m_dInside is inside, one
// below m_dOutside outside; between them the arc cosine decides.
struct SFieldBounds
{
    float m_fFieldOfView;
    double m_dInside;
    double m_dOutside;
};

// A cosine no clamped cosine passes, for a side with no bound.
constexpr double NO_BOUND = 2.0;

SFieldBounds MakeBounds(float fFieldOfView);
// The angle test itself, for a cosine near the field's edge.
bool IsWithinByAngle(float fCos, float fFieldOfView);

// The bounds of the field asked about last; a scan asks about one observer's field many times
// in a row. Made for no field at first (NaN matches none).
inline SFieldBounds g_LastBounds{std::numeric_limits<float>::quiet_NaN(), NO_BOUND, -NO_BOUND};

// The planar cosine of two vectors, clamped to [-1, 1]; a zero vector gives 0.
inline float PlanarCosine(const CVector3& a, const CVector3& b)
{
    const float fLengths = (a.x * a.x + a.y * a.y) * (b.x * b.x + b.y * b.y);
    const float fCos = fLengths > 0.0f ? (a.x * b.x + a.y * b.y) / std::sqrt(fLengths) : 0.0f;
    return std::fmax(-1.0f, std::fmin(1.0f, fCos));
}
} // namespace ViewCone

// Whether the planar angle in degrees between vView and vTo is below fFieldOfView / 2, the angle
// taken as the arc cosine of their planar cosine (a zero vector counts as 90 degrees off). Most
// cosines lie clearly inside or outside the field's bounds and are answered without the arc
// cosine, with the answer it would give.
inline bool IsWithinHalfField(const CVector3& vView, const CVector3& vTo, float fFieldOfView)
{
    ViewCone::SFieldBounds& bounds = ViewCone::g_LastBounds;
    if (!(bounds.m_fFieldOfView == fFieldOfView))
        bounds = ViewCone::MakeBounds(fFieldOfView);
    const float fCos = ViewCone::PlanarCosine(vView, vTo);
    if (fCos > bounds.m_dInside)
        return true;
    if (fCos < bounds.m_dOutside)
        return false;
    return ViewCone::IsWithinByAngle(fCos, fFieldOfView);
}
