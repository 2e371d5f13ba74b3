#include "movement/SectorQueries.h"

void CollectEntitiesInSector(CEntity*, float, float, CDynArray<CEntity*>&) {}

int FindHostContourAt(CEntity*, const CVector3&, CEntity*&)
{
    return -1;
}

int FindHostContour(CEntity*, CEntity*&)
{
    return -1;
}
