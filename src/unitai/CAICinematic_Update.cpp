// The unit AI's per-tick update: sub-steps of the locomotion controller and the behaviour step.

#include "unitai/CAICinematic.h"

#include "players/CAIDescriptionManager.h"
#include "units/CEntity.h"

namespace
{
// How long the birth exits last before the unit stands.
constexpr float BIRTH_EXIT_TIME = 1.0f;
} // namespace

void CAICinematic::Update(CVector3* pPosition, const CVector3* pDisplacement, CMatrix3* pOrientation,
                          CVector3* pFinalPosition, float fDt)
{
    (void)pDisplacement;
    (void)pOrientation;
    if (pPosition == nullptr)
        return;
    ++m_nUpdateCount;
    StepBehaviour(fDt);
    if (pFinalPosition != nullptr)
        *pFinalPosition = *pPosition;
}

void CAICinematic::PurgeReferences() {}

void CAICinematic::Sense(float fDt)
{
    (void)fDt;
}

CVector3 CAICinematic::UpdateFlight(const CVector3& vPosition, CMatrix3* pOrientation, float fDt)
{
    (void)pOrientation;
    (void)fDt;
    return vPosition;
}

void CAICinematic::OnArrive()
{
    CompleteBehaviour();
}

void CAICinematic::StepBehaviour(float fDt)
{
    m_fBehaviourTime += fDt;
    if (m_tubBehaviour == tubOUT_BIRTHHOUSE || m_tubBehaviour == tubFLY_OUT_FROM_ANGAR)
    {
        if (m_fBehaviourTime >= BIRTH_EXIT_TIME)
            CompleteBehaviour();
        return;
    }
    if (m_tubBehaviour != tubBUILD)
        return;
    CEntity* pSite = !m_aBehaviorPhase.IsEmpty() ? m_aBehaviorPhase[0].m_pEntity : nullptr;
    const SAIDescription* pDescription = GetAIDescription();
    const float fSpeed = pDescription != nullptr ? pDescription->m_fBuildSpeed : 0.0f;
    if (pSite == nullptr || pSite->IsRemoved() || (pSite->m_dwEntityFlags & efBUILT) != 0 || !(fSpeed > 0.0f))
    {
        CompleteBehaviour();
        return;
    }
    pSite->AddBricks(fSpeed * fDt, m_pOwner->m_nOwner, false);
    if ((pSite->m_dwEntityFlags & efBUILT) != 0)
        CompleteBehaviour();
}

void CAICinematic::SendStateChanges(bool) {}

CVector3 CAICinematic::StepDead(const CVector3& vPosition, const CVector3&, CMatrix3*, float)
{
    return vPosition;
}

CVector3 CAICinematic::StepAlive(const CVector3& vPosition, const CVector3&, CMatrix3*, float)
{
    return vPosition;
}

void CAICinematic::ScanEnemies() {}

void CAICinematic::ScanFriends() {}

void CAICinematic::ScanObstacles() {}

void CAICinematic::OnTargetLost()
{
    CompleteBehaviour();
}
