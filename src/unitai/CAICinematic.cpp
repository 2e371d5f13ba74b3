#include "unitai/CAICinematic.h"

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "players/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CThingRegistry.h"

#include <cmath>

namespace
{
const CAIDescriptionManager* GetAITables()
{
    return g_pApp != nullptr ? g_pApp->m_pAIDescriptions : nullptr;
}

bool IsBirthExit(int nBehaviour)
{
    return nBehaviour == tubOUT_BIRTHHOUSE || nBehaviour == tubFLY_OUT_FROM_ANGAR;
}

bool SaveLoadOrder(SAIOrder& order, CBinaryFile& file, bool bSave)
{
    return file.SaveLoadInt(order.m_nBehaviour, bSave) && file.SaveLoadInt(order.m_dwTarget, bSave) &&
           file.SaveLoadValue(order.m_Point, bSave) && file.SaveLoadInt(order.m_nValue, bSave) &&
           file.SaveLoadInt(order.m_nExtra, bSave) && file.SaveLoadValue(order.m_bHasPoint, bSave) &&
           (bSave || (order.m_nBehaviour >= 0 && order.m_nBehaviour <= tubLAST && order.m_bHasPoint <= 1));
}
} // namespace

CAICinematic::CAICinematic(CEntity* pUnit) : m_pUnit(pUnit) {}

void CAICinematic::Init(const SUnitDescription* pDescription, const CVector3& vPosition,
                        float fHeadingDegrees)
{
    m_vPosition = vPosition;
    m_fHeading = fHeadingDegrees;
    m_nAIDescription = -1;
    if (pDescription != nullptr)
        if (const CAIDescriptionManager* pTables = GetAITables())
            if (const SAIDescription* pAI = pTables->FindDescription(pDescription->m_strAI.GetString()))
                m_nAIDescription = pAI->m_nIndex;
    ChangeUnitType();
}

const SAIDescription* CAICinematic::GetAIDescription() const
{
    const CAIDescriptionManager* pTables = GetAITables();
    return pTables != nullptr ? pTables->GetDescription(m_nAIDescription) : nullptr;
}

bool CAICinematic::ChangeAIDescription(const char* pszName)
{
    const CAIDescriptionManager* pTables = GetAITables();
    const SAIDescription* pAI =
        pTables != nullptr && pszName != nullptr ? pTables->FindDescription(pszName) : nullptr;
    if (pAI == nullptr)
        return false;
    m_nAIDescription = pAI->m_nIndex;
    ChangeUnitType();
    return true;
}

void CAICinematic::ChangeUnitType()
{
    const SAIDescription* pAI = GetAIDescription();
    m_nGears = pAI != nullptr ? static_cast<int32_t>(pAI->m_aGears.size()) : 0;
    m_bFlying = pAI != nullptr && pAI->m_bFlying != 0;
    InitTurrets();
}

bool CAICinematic::IsMachine() const
{
    const SAIDescription* pAI = GetAIDescription();
    if (pAI == nullptr)
        return false;
    const int nClass = pAI->m_nUnitClass;
    return nClass == ucARTILLERY || (nClass >= ucRAM && nClass <= ucLANDINGSHIP);
}

float CAICinematic::GetMass() const
{
    const SUnitDescription* pDescription = m_pUnit->GetDescription();
    return pDescription != nullptr ? pDescription->m_fMass : 0.0f;
}

void CAICinematic::Update(float fDt)
{
    m_fBehaviourTime += fDt;
    if (IsBirthExit(m_Current.m_nBehaviour) && m_fBehaviourTime >= BIRTH_EXIT_TIME)
        StartNext();
    else if (m_Current.m_nBehaviour == tubBUILD)
        UpdateBuild(fDt);
}

void CAICinematic::UpdateBuild(float fDt)
{
    // The builder works from where it stands: walking to the site comes with the movement code.
    const CThingRegistry* pRegistry = g_pApp != nullptr ? g_pApp->m_pThingRegistry : nullptr;
    CThing* pThing = pRegistry != nullptr && m_Current.m_dwTarget != 0
                         ? pRegistry->FindEntity(m_Current.m_dwTarget)
                         : nullptr;
    CEntity* pSite = pThing != nullptr && !pThing->IsRemoved() ? static_cast<CEntity*>(pThing) : nullptr;
    const SAIDescription* pDescription = GetAIDescription();
    const float fSpeed = pDescription != nullptr ? pDescription->m_fBuildSpeed : 0.0f;
    if (pSite == nullptr || (pSite->m_dwEntityFlags & efBUILT) != 0 || !(fSpeed > 0.0f))
    {
        StartNext();
        return;
    }
    pSite->AddBricks(fSpeed * fDt, m_pUnit->m_nOwner, false);
    if ((pSite->m_dwEntityFlags & efBUILT) != 0)
        StartNext();
}

bool CAICinematic::CheckOrder(int nBehaviour, const CEntity*, const SNavPoint*, int, bool) const
{
    if (nBehaviour < 0 || nBehaviour > tubLAST || m_bDead != 0)
        return false;
    return (m_pUnit->m_dwEntityFlags & efDEAD) == 0 && !m_pUnit->IsRemoved();
}

void CAICinematic::Begin(const SAIOrder& order)
{
    m_Current = order;
    m_fBehaviourTime = 0.0f;
    m_nSubState = 0;
}

void CAICinematic::StartNext()
{
    if (m_aQueue.empty())
    {
        Begin(SAIOrder{});
        return;
    }
    const SAIOrder next = m_aQueue.front();
    m_aQueue.erase(m_aQueue.begin());
    Begin(next);
}

void CAICinematic::Give(const SAIOrder& order, bool bAppend)
{
    // Without the append flag the queue is emptied and the order starts now.
    if (bAppend)
    {
        m_aQueue.push_back(order);
        return;
    }
    m_aQueue.clear();
    Begin(order);
}

bool CAICinematic::SetNewBehavior(int nBehaviour, bool bAppend)
{
    if (!CheckOrder(nBehaviour, nullptr, nullptr, 0, bAppend))
        return false;
    SAIOrder order;
    order.m_nBehaviour = nBehaviour;
    Give(order, bAppend);
    return true;
}

bool CAICinematic::SetNewBehaviorAtPoint(int nBehaviour, const SNavPoint& point, int nValue, bool bAppend,
                                         int nExtra)
{
    if (!CheckOrder(nBehaviour, nullptr, &point, nExtra, bAppend))
        return false;
    SAIOrder order;
    order.m_nBehaviour = nBehaviour;
    order.m_Point = point;
    order.m_bHasPoint = 1;
    order.m_nValue = nValue;
    order.m_nExtra = nExtra;
    Give(order, bAppend);
    return true;
}

bool CAICinematic::SetNewBehaviorOnEntity(int nBehaviour, CEntity* pTarget, bool bAppend, int nValue,
                                          int nExtra)
{
    if (!CheckOrder(nBehaviour, pTarget, nullptr, nExtra, bAppend))
        return false;
    SAIOrder order;
    order.m_nBehaviour = nBehaviour;
    order.m_dwTarget = pTarget != nullptr ? pTarget->m_dwId : 0;
    order.m_nValue = nValue;
    order.m_nExtra = nExtra;
    Give(order, bAppend);
    return true;
}

void CAICinematic::CancelOrders()
{
    m_aQueue.clear();
    Begin(SAIOrder{});
}

bool CAICinematic::HasOrderOnEntity(const CEntity* pTarget, int nBehaviour) const
{
    if (pTarget == nullptr || pTarget->m_dwId == 0)
        return false;
    auto matches = [&](const SAIOrder& order)
    { return order.m_dwTarget == pTarget->m_dwId && (nBehaviour == -1 || order.m_nBehaviour == nBehaviour); };
    if (matches(m_Current))
        return true;
    for (const SAIOrder& order : m_aQueue)
        if (matches(order))
            return true;
    return false;
}

void CAICinematic::SetAggressive(int nMode)
{
    m_nAggressive = nMode;
    const SUnitDescription* pDescription = m_pUnit->GetDescription();
    const bool bWorker = pDescription != nullptr && pDescription->m_nUnitClass == ucWORKER;
    if (nMode == agHOLD_POSITION && !bWorker)
        CancelOrders();
}

void CAICinematic::SetAIDead()
{
    m_bDead = 1;
    m_aQueue.clear();
    m_dwDriver = 0;
    m_nGunners = 0;
    m_dwFirstGunner = 0;
}

void CAICinematic::SetHomeArea(int nId, const CVector3& vCentre, float fRadius)
{
    m_pUnit->m_nLastOwner = nId;
    m_nHomeId = nId;
    m_vHomeCentre = vCentre;
    m_fHomeRadius = fRadius;
}

float CAICinematic::OnDamaged(CEntity*, const CVector3&, float fDamage, int, int)
{
    return fDamage;
}

void CAICinematic::GetFireSector(float afSector[4]) const
{
    for (int i = 0; i < 4; ++i)
        afSector[i] = 0.0f;
}

void CAICinematic::SetExperienceAndLevel(int nExperience, int nLevel)
{
    m_nExperience = nExperience;
    m_nLevel = nLevel;
}

void CAICinematic::GetCustomFormationPlace(float& fX, float& fY) const
{
    fX = m_afCustomFormationPlace[0];
    fY = m_afCustomFormationPlace[1];
}

void CAICinematic::SetCustomFormationPlace(float fX, float fY)
{
    m_afCustomFormationPlace[0] = fX;
    m_afCustomFormationPlace[1] = fY;
}

int CAICinematic::GetGunnersOwner() const
{
    if (m_dwFirstGunner == 0 || g_pApp == nullptr || g_pApp->m_pThingRegistry == nullptr)
        return -1;
    const CEntity* pGunner =
        dynamic_cast<const CEntity*>(g_pApp->m_pThingRegistry->FindEntity(m_dwFirstGunner));
    return pGunner != nullptr ? pGunner->m_nOwner : -1;
}

bool CAICinematic::SaveLoad(CBinaryFile& file, bool bSave)
{
    int32_t nQueue = static_cast<int32_t>(m_aQueue.size());
    if (!file.SaveLoadMarker("CAICinematicStart", bSave) || !file.SaveLoadInt(m_nAIDescription, bSave) ||
        !SaveLoadOrder(m_Current, file, bSave) || !file.SaveLoadValue(m_fBehaviourTime, bSave) ||
        !file.SaveLoadInt(nQueue, bSave))
        return false;
    // Each order takes at least its fixed bytes: a count the rest of the file cannot hold is damage.
    constexpr int64_t ORDER_BYTES = 4 + 4 + 20 + 4 + 4 + 1;
    if (!bSave && (nQueue < 0 || nQueue > MAX_SAVED_ORDERS || nQueue * ORDER_BYTES > file.GetRemaining()))
        return false;
    if (!bSave)
        m_aQueue.assign(static_cast<size_t>(nQueue), SAIOrder{});
    for (SAIOrder& order : m_aQueue)
        if (!SaveLoadOrder(order, file, bSave))
            return false;
    if (!file.SaveLoadInt(m_nAggressive, bSave) || !file.SaveLoadInt(m_nExperience, bSave) ||
        !file.SaveLoadInt(m_nLevel, bSave) || !file.SaveLoadInt(m_nFormation, bSave) ||
        !file.SaveLoadValue(m_afCustomFormationPlace, bSave) ||
        !file.SaveLoadInt(m_nCustomFormationID, bSave) || !file.SaveLoadValue(m_vPosition, bSave) ||
        !file.SaveLoadValue(m_fHeading, bSave) || !file.SaveLoadValue(m_bLifeBoost, bSave) ||
        !file.SaveLoadValue(m_bArmorBoost, bSave) || !file.SaveLoadValue(m_bRegenerationBoost, bSave) ||
        !file.SaveLoadValue(m_bDead, bSave) || !file.SaveLoadInt(m_nDriverMode, bSave) ||
        !file.SaveLoadInt(m_dwDriver, bSave) || !file.SaveLoadInt(m_nGunnerPlaces, bSave) ||
        !file.SaveLoadInt(m_nGunners, bSave) || !file.SaveLoadInt(m_dwFirstGunner, bSave) ||
        !file.SaveLoadInt(m_nHomeId, bSave) || !file.SaveLoadValue(m_vHomeCentre, bSave) ||
        !file.SaveLoadValue(m_fHomeRadius, bSave) || !file.SaveLoadMarker("CAICinematicEnd", bSave))
        return false;
    if (bSave)
        return true;
    if (m_nAggressive < agHOLD_POSITION || m_nAggressive > agAGGRESSIVE || m_nLevel < 1 || m_nGunners < 0 ||
        m_nGunnerPlaces < 0 || !std::isfinite(m_fBehaviourTime))
        return false;
    ChangeUnitType();
    return true;
}
