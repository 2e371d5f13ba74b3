#include "movement/BypassQueries.h"

bool FindPolygonTangent(const SPoint2D*, int, const SPoint2D&, float, const SPoint2D&, int, SPoint2D&, bool&)
{
    return false;
}

bool FindBypassDirection(const SPoint2D*, int, const SPoint2D&, const SPoint2D&, float, float, int, SPoint2D&)
{
    return false;
}

void GetTangentPointOrMirror(SPoint2D& vOut, const SPoint2D& P, const SPoint2D& goal, const SPoint2D&, float,
                             float, int)
{
    vOut = P - (goal - P);
}

void GetBypassPoint(SPoint2D& vOut, const SPoint2D*, int, const SPoint2D& P, const SPoint2D& goal, float,
                    float, float, int)
{
    vOut = P - (goal - P);
}

bool GetRightPassCorner(const SPoint2D&, float, const SRect2D&, SPoint2D&)
{
    return false;
}

bool GetLeftPassCorner(const SPoint2D&, float, const SRect2D&, SPoint2D&)
{
    return false;
}
