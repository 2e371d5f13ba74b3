#include "movement/CorridorTests.h"

bool IsCorridorBlocked(const CEntity*, const SPoint2D&, const SPoint2D[4], float,
                       const CDynArray<SNearObstacle>&, const CEntity*, int)
{
    return false;
}

const SNearObstacle* FindCorridorObstacle(const CEntity*, const SPoint2D&, const SRect2D&, const SPoint2D[4],
                                          float, float, float, float, float, float,
                                          const CDynArray<SNearObstacle>&, bool, int*)
{
    return nullptr;
}

const SPoint2D* FindPlatformObstacle(const CEntity*, int, const SRect2D&, const SPoint2D[4], int& nPointCount)
{
    nPointCount = 0;
    return nullptr;
}
