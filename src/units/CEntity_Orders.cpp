// The unit's order operations: each acts at once, as a rule through the unit AI. A player's order
// reaches them through the command door (world/CommandDoor.h), which on a network client sends it
// to the host to be judged and run there; these operations never ask where they run.

#include "units/CEntity.h"

#include "players/CAIGeneral.h"
#include "render/CModel.h"
#include "units/CAIInfo.h"
#include "units/CSoul.h"
#include "units/CUnitDescriptionManager.h"
#include "units/IUnitBrain.h"
#include "units/LifeChanges.h"
#include "units/SClientAIInfo.h"
#include "units/SNavPoint.h"
#include "units/SUnitDescription.h"
#include "units/UnitGenerals.h"
#include "units/UnitHandOffs.h"

namespace
{
// How far ahead of its bone a building's default rally point lies.
constexpr float RALLY_POINT_AHEAD = 3.0f;
} // namespace

bool CEntity::SetNewBehavior(int nBehaviour, bool bAppend)
{
    return m_pBrain != nullptr && m_pBrain->SetNewBehavior(nBehaviour, bAppend);
}

bool CEntity::SetNewBehaviorAtPoint(int nBehaviour, const SNavPoint& point, int nValue, bool bAppend,
                                    int nExtra)
{
    return m_pBrain != nullptr &&
           m_pBrain->SetNewBehaviorAtPoint(nBehaviour, &point, nValue, bAppend, nExtra);
}

bool CEntity::SetNewBehaviorOnEntity(int nBehaviour, CEntity* pTarget, bool bAppend, int nValue, int nExtra)
{
    return m_pBrain != nullptr &&
           m_pBrain->SetNewBehaviorOnEntity(nBehaviour, pTarget, bAppend, nValue, nExtra);
}

bool CEntity::CheckOrder(int nBehaviour, const CEntity* pTarget, const SNavPoint* pPoint, int nExtra,
                         bool bAppend) const
{
    return m_pBrain != nullptr && m_pBrain->CheckOrder(nBehaviour, pTarget, pPoint, nExtra, bAppend);
}

void CEntity::SetAggressive(int nMode)
{
    if (m_pBrain != nullptr)
        m_pBrain->SetAggressive(nMode);
}

void CEntity::CancelOrders()
{
    if (m_pBrain != nullptr)
        m_pBrain->CancelOrders();
}

void CEntity::SetFormation(int nFormation)
{
    if (m_pBrain != nullptr)
        m_pBrain->SetFormation(nFormation);
}

void CEntity::SetCustomFormationPlace(float fX, float fY)
{
    if (m_pBrain != nullptr)
        m_pBrain->SetCustomFormationPlace(fX, fY);
}

void CEntity::SetCustomFormationID(int nId)
{
    if (m_pBrain != nullptr)
        m_pBrain->SetCustomFormationID(nId);
}

void CEntity::SetRallyPoint(float fX, float fY, float fZ)
{
    if (m_pRallyPoint == nullptr)
        m_pRallyPoint = new float[3];
    m_pRallyPoint[0] = fX;
    m_pRallyPoint[1] = fY;
    m_pRallyPoint[2] = fZ;
    // The clients see the new point at the next refresh, not up to two seconds later.
    m_dNextNetRefresh = 0.0;
}

bool CEntity::GetRallyPoint(CVector3& vPoint, bool& bStored)
{
    if (IsNetClient())
    {
        const SClientAIInfo* pMirror = GetClientAIInfo();
        vPoint = pMirror != nullptr ? CVector3(pMirror->m_afRallyPoint[0], pMirror->m_afRallyPoint[1],
                                               pMirror->m_afRallyPoint[2])
                                    : m_vOrigin;
        bStored = false;
        return bStored;
    }
    if (m_pRallyPoint != nullptr)
    {
        vPoint = CVector3(m_pRallyPoint[0], m_pRallyPoint[1], m_pRallyPoint[2]);
        bStored = true;
        return bStored;
    }
    vPoint = GetDefaultRallyPoint();
    bStored = false;
    return bStored;
}

CVector3 CEntity::GetDefaultRallyPoint()
{
    CVector3 vBone;
    CMatrix3 mBone;
    if (!HasRallyPointBone() || !GetBonePosition(BONE_RALLY_POINT, vBone, mBone))
        return m_vOrigin;
    return vBone + mBone.GetRow(0) * RALLY_POINT_AHEAD;
}

bool CEntity::HasRallyPointBone() const
{
    CModel* pModel = GetCurrentModel();
    CMatrix4 mBone;
    return pModel != nullptr && pModel->GetAttachmentMatrix(BONE_RALLY_POINT, &mBone);
}

bool CEntity::HasRallyPoint() const
{
    return (m_dwEntityFlags & efDEAD) == 0 && HasRallyPointBone();
}

void CEntity::Abandon()
{
    if (m_pAIInfo != nullptr)
        m_pAIInfo->Detach();
    if (m_pBrain != nullptr)
        m_pBrain->Abandon();
}

void CEntity::Demolish()
{
    // A building pulled down once is dying: a second order finds nothing to refund or pull down.
    if (!IsBuilding() || IsRemoved() || (m_dwEntityFlags & efDEAD) != 0)
        return;
    ReturnResourcesFromBuilding(this, GetCommandingOwner());
    m_dwEntityFlags |= efDEAD;
    LifeChanges::Note();
    Abandon();
    HandToDeathEffects(this, true);
}

void CEntity::OpenFortressGate(bool bOpen, int /*nSecond*/)
{
    const SUnitDescription* pDescription = GetDescription();
    if ((m_dwEntityFlags & efDEAD) != 0 || pDescription == nullptr || !(pDescription->m_fGateWide > 0.0f) ||
        m_pAIInfo == nullptr)
        return;
    const bool bWasOpen = m_pAIInfo->GetGateState();
    m_pAIInfo->SetGateState(bOpen, false);
    if (m_pAIInfo->GetGateState() == bWasOpen)
        return;
    // The gate's footprint changed: it leaves the navigation map and comes back with the new one.
    ++m_nFootprintRevision;
    if (m_dwEntityFlags & efIN_AI_MAP)
        RegisterInAIMap(false);
    // Sources behind it may have become reachable or cut off: the owner's general tests each
    // source's path again before it sends a worker there.
    if (CAIGeneral* pGeneral = UnitGenerals::GetGeneral(m_nOwner))
        pGeneral->ClearGroupMarks();
}

void CEntity::SetSoulHP(float fHP)
{
    if (m_pSoul != nullptr)
        m_pSoul->SetHP(fHP);
}
