#include "movement/PlaceTests.h"

CEntity* FindEntityAtPlace(const SPoint2D&, float, CEntity*, bool)
{
    return nullptr;
}

bool CanPushAside(CEntity*, CEntity*, bool)
{
    return false;
}

void GetFootprintDistance(CEntity*, const CVector3&, CEntity*, const CVector3&, float*, float*, float*) {}

float GetMaxGroundHeightInDisc(float, float, float)
{
    return 0.0f;
}

float MaxGroundHeightInPolygon(const SPoint2D*, int)
{
    return 0.0f;
}

bool DiscOverlapsQuad(const SPoint2D&, float, const SPoint2D*, float, float, float, float, float, float)
{
    return false;
}
