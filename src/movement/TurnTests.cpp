#include "movement/TurnTests.h"

bool CanTurn(CEntity*, const SPoint2D&, float, float, const CDynArray<SNearObstacle>&)
{
    return true;
}

bool PolygonTouchesObstacle(const SNearObstacle*, const SPoint2D*, int, const SRect2D&)
{
    return false;
}

int BuildTurnFan(const SPoint2D& vCentre, float, float, float, SPoint2D aFan[TURN_FAN_POINTS])
{
    aFan[0] = vCentre;
    aFan[1] = vCentre;
    aFan[2] = vCentre;
    return 3;
}
