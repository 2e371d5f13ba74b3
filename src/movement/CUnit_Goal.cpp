// The goal rules: per behaviour, whether the unit moves, faces or backs off and where it steers;
// the weapon range rules and the shortened approach when another entity stands at the goal.

#include "movement/CUnit.h"

#include "units/CEntity.h"
#include "units/SNavPoint.h"

void CUnit::UpdateGoal() {}

void CUnit::ApproachForWeapon(CEntity*, float&) {}

void CUnit::ApproachEntityAtPlace(const SNavPoint&, const SNavPoint&, float&, int32_t&, CEntityPtr&) {}

bool CUnit::IsRammingTarget() const
{
    return false;
}

float CUnit::GetWeaponApproachDistance(int) const
{
    return 0.0f;
}

bool CUnit::IsFacingPoint(const SPoint2D&, float) const
{
    return false;
}
