#pragma once

// The segment-against-triangle test of model picking, shared by the mesh and the walkable contours.

#include "core/CVector3.h"

#include <cmath>

namespace SegmentTriangle
{

// Limits of the barycentric test: a hit exactly on an edge counts.
constexpr float EDGE_TOLERANCE = 0.00001f;

// A vector of squared length at most 1e-12 normalises to zero.
inline CVector3 NormalizedOrZero(const CVector3& v)
{
    const float f = v.LengthSquared();
    if (f <= 1e-12f)
        return CVector3();
    return v * (1.0f / std::sqrt(f));
}

// True with t and the barycentric (u, v) when the segment (s, e) meets the triangle's front (the
// side its winding faces) strictly between its ends: a triangle seen from behind is passed
// through, and a segment starting or ending on it does not hit it.
inline bool Intersect(const CVector3& s, const CVector3& e, const CVector3& p0, const CVector3& p1,
                      const CVector3& p2, float& t, float& u, float& v)
{
    const CVector3 e1 = p1 - p0;
    const CVector3 e2 = p2 - p0;
    const CVector3 n = e1.Cross(e2);
    const CVector3 d = s - e;
    const float det = n.Dot(d);
    if (!(det > 0.0f))
        return false;
    const CVector3 sp = s - p0;
    t = n.Dot(sp) / det;
    if (!(t > 0.0f && t < 1.0f))
        return false;
    const CVector3 q = sp.Cross(d);
    u = -q.Dot(e2) / det;
    v = q.Dot(e1) / det;
    return u >= -EDGE_TOLERANCE && v >= -EDGE_TOLERANCE && u + v <= 1.0f + EDGE_TOLERANCE;
}

} // namespace SegmentTriangle
