#pragma once

// The longest avoidance search there can be, built on purpose: a chain of tiny rectangle records,
// each placed just inside the left edge of the corridor that the bypass of the one before opens.
// Every round of side B then meets exactly one new blocker and turns a little further clockwise,
// so side B needs as many rounds as the chain has links. Shared by the tests and the benchmarks.

#include "core/CDynArray.h"
#include "core/Geometry2D.h"
#include "movement/Avoidance.h"
#include "movement/SNearObstacle.h"

namespace MovementFixtures
{
// Appends nLinks records for a unit of fRadius at P looking fLook ahead along the x axis.
inline void BuildBypassChain(CDynArray<SNearObstacle>& aObstacles, const SPoint2D& P, float fRadius,
                             float fLook, int nLinks)
{
    SPoint2D vGoal = P + SPoint2D{fLook, 0.0f};
    for (int i = 0; i < nLinks; ++i)
    {
        // Half-way along the corridor to vGoal, 0.005 inside its left edge.
        const SPoint2D u = (vGoal - P) * (1.0f / fLook);
        const SPoint2D vLeft{-u.y, u.x};
        const SPoint2D c = P + u * (fLook / 2.0f) + vLeft * (fRadius - 0.005f);
        SNearObstacle record;
        record.m_Rect = SRect2D{c.y + 0.001f, c.x - 0.001f, c.y - 0.001f, c.x + 0.001f};
        aObstacles.Add(record);
        vGoal = GetAvoidancePoint(record, 0, P, vGoal, fRadius, fLook, 1.0f / fLook, 0);
    }
}
} // namespace MovementFixtures
