// The locomotion step: one movement sub-step of the controller.

#include "movement/CUnit.h"

void CUnit::Update(const CVector3& vPosition, const CVector3& vOffset, float fTime)
{
    (void)fTime;
    if (GetGearCount() == 0)
        return;
    m_vPosition = vPosition + vOffset;
}

void CUnit::PushOut(float) {}

bool CUnit::ApplySpeedState(bool)
{
    return false;
}

void CUnit::UpdateGoalOrReturn() {}

void CUnit::DecideMove(float, bool) {}

void CUnit::DecideFace() {}
