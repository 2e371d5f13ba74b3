// The entering and leaving steps of a host and the points on its model that belong to them.

#include "movement/CUnit.h"

#include "units/CEntity.h"

void CUnit::GetHostMovePoint(CVector3& vOut, bool) const
{
    vOut = CVector3(-1.0f, -1.0f, -1.0f);
}

void CUnit::GetApproachPoint(CVector3& vOut, const CEntity*, int) const
{
    vOut = CVector3(-1.0f, -1.0f, -1.0f);
}

void CUnit::GetEntrancePoint(CVector3& vOut) const
{
    vOut = CVector3(-1.0f, -1.0f, -1.0f);
}

int CUnit::GetEnterState(int) const
{
    return mhLAST;
}

int CUnit::GetLeaveState(int) const
{
    return mhLAST;
}
