// Orders reach a unit only through these operations. On a network client they do not act: they
// send the command to the host (which judges it and calls the same operation) and, for the
// formation settings, write the new value into the unit's AI mirror at once so that the player sees
// it. On the host and in single player they act, as a rule through the unit AI.

#include "units/CEntity.h"

#include "core/GameSession.h"
#include "net/CNetClient.h"
#include "net/CNetworkManager.h"
#include "net/UnitCommandMessages.h"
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

// The command goes to the host, guaranteed; its unit is this one.
void SendCommand(SUnitCommand command, uint32_t dwUnit)
{
    command.m_dwUnit = dwUnit;
    const SUnitCommandMessage message = BuildUnitCommand(command);
    CNetClient* pClient = g_pNetworkManager != nullptr ? g_pNetworkManager->m_pClient : nullptr;
    if (pClient != nullptr)
        pClient->Send(command.m_nType, message.m_aBytes.data(), static_cast<int32_t>(message.m_nSize), true);
}

SUnitCommand Command(int32_t nType)
{
    SUnitCommand command;
    command.m_nType = nType;
    return command;
}
} // namespace

bool CEntity::SetNewBehavior(int nBehaviour, bool bAppend)
{
    if (IsNetClient())
    {
        SUnitCommand command = Command(MSG_SET_NEW_BEHAVIOR1);
        command.m_byBehaviour = static_cast<uint8_t>(nBehaviour);
        command.m_byAppend = bAppend ? 1 : 0;
        SendCommand(command, m_dwId);
        return true;
    }
    return m_pBrain != nullptr && m_pBrain->SetNewBehavior(nBehaviour, bAppend);
}

bool CEntity::SetNewBehaviorAtPoint(int nBehaviour, const SNavPoint& point, int nValue, bool bAppend,
                                    int nExtra)
{
    if (IsNetClient())
    {
        SUnitCommand command = Command(MSG_SET_NEW_BEHAVIOR2);
        command.m_byBehaviour = static_cast<uint8_t>(nBehaviour);
        command.m_afPoint[0] = point.x;
        command.m_afPoint[1] = point.y;
        command.m_afPoint[2] = point.z;
        command.m_nPointThing = point.m_nOwner;
        command.m_nPointPart = point.m_nSurface;
        command.m_nValue = nValue;
        command.m_byAppend = bAppend ? 1 : 0;
        command.m_nExtra = nExtra;
        SendCommand(command, m_dwId);
        return true;
    }
    return m_pBrain != nullptr &&
           m_pBrain->SetNewBehaviorAtPoint(nBehaviour, &point, nValue, bAppend, nExtra);
}

bool CEntity::SetNewBehaviorOnEntity(int nBehaviour, CEntity* pTarget, bool bAppend, int nValue, int nExtra)
{
    if (IsNetClient())
    {
        SUnitCommand command = Command(MSG_SET_NEW_BEHAVIOR4);
        command.m_byBehaviour = static_cast<uint8_t>(nBehaviour);
        command.m_dwTarget = pTarget != nullptr ? pTarget->m_dwId : 0;
        command.m_byAppend = bAppend ? 1 : 0;
        command.m_nValue = nValue;
        command.m_nExtra = nExtra;
        SendCommand(command, m_dwId);
        return true;
    }
    return m_pBrain != nullptr &&
           m_pBrain->SetNewBehaviorOnEntity(nBehaviour, pTarget, bAppend, nValue, nExtra);
}

bool CEntity::CheckOrder(int nBehaviour, const CEntity* pTarget, const SNavPoint* pPoint, int nExtra,
                         bool bAppend) const
{
    // A client cannot know; its host judges the command again.
    if (IsNetClient())
        return true;
    return m_pBrain != nullptr && m_pBrain->CheckOrder(nBehaviour, pTarget, pPoint, nExtra, bAppend);
}

void CEntity::SetAggressive(int nMode)
{
    if (IsNetClient())
    {
        SUnitCommand command = Command(MSG_SET_AGGRESSIVE);
        command.m_byMode = static_cast<uint8_t>(nMode);
        SendCommand(command, m_dwId);
        return;
    }
    if (m_pBrain != nullptr)
        m_pBrain->SetAggressive(nMode);
}

void CEntity::CancelOrders()
{
    if (!IsNetClient() && m_pBrain != nullptr)
        m_pBrain->CancelOrders();
}

void CEntity::SetFormation(int nFormation)
{
    if (IsNetClient())
    {
        SUnitCommand command = Command(MSG_SET_FORMATION);
        command.m_nValue = nFormation;
        SendCommand(command, m_dwId);
        if (SClientAIInfo* pMirror = GetClientAIInfo())
            pMirror->m_nFormation = nFormation;
        return;
    }
    if (m_pBrain != nullptr)
        m_pBrain->SetFormation(nFormation);
}

void CEntity::SetCustomFormationPlace(float fX, float fY)
{
    if (IsNetClient())
    {
        SUnitCommand command = Command(MSG_SET_CUSTOM_FORMATION_PLACE);
        command.m_afPoint[0] = fX;
        command.m_afPoint[1] = fY;
        SendCommand(command, m_dwId);
        if (SClientAIInfo* pMirror = GetClientAIInfo())
        {
            pMirror->m_afCustomFormationPlace[0] = fX;
            pMirror->m_afCustomFormationPlace[1] = fY;
        }
        return;
    }
    if (m_pBrain != nullptr)
        m_pBrain->SetCustomFormationPlace(fX, fY);
}

void CEntity::SetCustomFormationID(int nId)
{
    if (IsNetClient())
    {
        SUnitCommand command = Command(MSG_SET_CUSTOM_FORMATION_ID);
        command.m_nValue = nId;
        SendCommand(command, m_dwId);
        if (SClientAIInfo* pMirror = GetClientAIInfo())
            pMirror->m_nCustomFormationID = nId;
        return;
    }
    if (m_pBrain != nullptr)
        m_pBrain->SetCustomFormationID(nId);
}

void CEntity::SetRallyPoint(float fX, float fY, float fZ)
{
    if (IsNetClient())
    {
        SUnitCommand command = Command(MSG_SET_RALLY_POINT);
        command.m_afPoint[0] = fX;
        command.m_afPoint[1] = fY;
        command.m_afPoint[2] = fZ;
        SendCommand(command, m_dwId);
        return;
    }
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

void CEntity::SendUpgradeCommand(int nUpgrade)
{
    SUnitCommand command = Command(MSG_START_UPGRADE);
    command.m_nValue = nUpgrade;
    SendCommand(command, m_dwId);
}

void CEntity::Abandon()
{
    if (IsNetClient())
    {
        SendCommand(Command(MSG_ABANDON), m_dwId);
        return;
    }
    if (m_pAIInfo != nullptr)
        m_pAIInfo->Detach();
    if (m_pBrain != nullptr)
        m_pBrain->Abandon();
}

void CEntity::Demolish()
{
    if (IsNetClient())
    {
        SendCommand(Command(MSG_DEMOLISH), m_dwId);
        return;
    }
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
    if (IsNetClient())
    {
        SUnitCommand command = Command(MSG_OPEN_FORTRESS_GATE);
        command.m_byMode = bOpen ? 1 : 0;
        SendCommand(command, m_dwId);
        return;
    }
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
