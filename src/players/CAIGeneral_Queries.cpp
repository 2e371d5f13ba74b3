// The general's queries about its player's entities: counts, lists, snapshots, the nearest unit,
// the landing-ship factory, and handing everything to another player.

#include "players/CAIGeneral.h"

#include "core/CVector3.h"
#include "units/CEntity.h"

int CAIGeneral::CountBuiltOfClass(int, int) const
{
    return 0;
}

int CAIGeneral::GetNumberAliveBuildingsAndPeople(bool) const
{
    return 0;
}

void CAIGeneral::GetUnitCounts(uint32_t anCounts[UNIT_COUNT_VALUES]) const
{
    for (int i = 0; i < UNIT_COUNT_VALUES; ++i)
        anCounts[i] = 0;
}

void CAIGeneral::GetUnitsByClass(const char*, int, int, bool, std::vector<uint32_t>&) const {}

void CAIGeneral::CollectPositionSnapshots(std::vector<SPositionSnapshot>&, int) {}

CEntity* CAIGeneral::GetNearestUnit(const CVector3&) const
{
    return nullptr;
}

CEntity* CAIGeneral::FindLandingshipFactory(const SPoint2D&, const CEntity*) const
{
    return nullptr;
}

void CAIGeneral::GiveAllUnitsTo(int) {}
