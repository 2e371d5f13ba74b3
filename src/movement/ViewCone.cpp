#include "movement/ViewCone.h"

#include "core/Geometry2D.h"

namespace
{
// The angle, in degrees, by which a direction must clear the edge of the field for the cosine
// alone to decide. The arc cosine and the scaling to degrees are each within an ulp or so of the
// exact values (a few parts in ten million of 180 degrees at most); this margin is far wider, so
// a cosine beyond it gets the angle test's answer whatever those round to.
constexpr double EDGE_MARGIN_DEGREES = 1e-3;
} // namespace

namespace ViewCone
{
// The bounds are the cosines of the angles a margin within and beyond the half field, in the
// radians the angle test's scale gives. A half field within two margins of 0 or of 180 degrees
// gets none: there the arc cosine always decides.
SFieldBounds MakeBounds(float fFieldOfView)
{
    const double dHalf = fFieldOfView / 2.0f;
    const double dScale = GEOM_DEGREES_PER_RADIAN;
    SFieldBounds bounds{fFieldOfView, NO_BOUND, -NO_BOUND};
    if (dHalf > 2.0 * EDGE_MARGIN_DEGREES && dHalf < 180.0 - 2.0 * EDGE_MARGIN_DEGREES)
    {
        bounds.m_dInside = std::cos((dHalf - EDGE_MARGIN_DEGREES) / dScale);
        bounds.m_dOutside = std::cos((dHalf + EDGE_MARGIN_DEGREES) / dScale);
    }
    return bounds;
}

bool IsWithinByAngle(float fCos, float fFieldOfView)
{
    return std::fabs(std::acos(fCos) * GEOM_DEGREES_PER_RADIAN) < fFieldOfView / 2.0f;
}
} // namespace ViewCone
