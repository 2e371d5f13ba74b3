#include "movement/FootprintTests.h"

#include "units/CEntity.h"

bool IsRoundEntity(const CEntity& entity)
{
    return entity.m_bExplicitRadius != 0;
}

bool CircleReachesPolygon(const SPoint2D&, float, const SPoint2D*, int)
{
    return false;
}

bool IsEntityWithinReach(CEntity*, CEntity*, float)
{
    return false;
}

bool UnitOverlapsPolygon(CEntity*, const SPoint2D&, const SPoint2D*, int, const SRect2D&)
{
    return false;
}

bool UnitOverlapsEntity(CEntity*, const SPoint2D&, CEntity*)
{
    return false;
}

bool UnitOverlapsRect(CEntity*, const SPoint2D&, const SRect2D&)
{
    return false;
}

void GetEntitiesDistance(CEntity*, CEntity*, float*, float*, float*) {}
