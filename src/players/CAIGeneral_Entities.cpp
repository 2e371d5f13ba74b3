#include "core/CMatrix3.h"
#include "players/CAIGeneral.h"
#include "players/CommandRunner.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"

#include <cmath>

namespace
{
bool IsDying(const CEntity* pEntity)
{
    return (pEntity->m_dwEntityFlags & efDEAD) != 0 || pEntity->IsRemoved();
}

bool IsWallPiece(int nClass)
{
    return nClass >= ucWALLLIGHT && nClass <= ucWALLTOWER;
}

// Farms, Ironmines, barracks, towers, the labs, factories, stationary artillery and gates come
// back when destroyed; storages and wall pieces do not.
bool IsRebuilt(int nClass)
{
    return nClass == ucFARM || (nClass >= ucIRONMINE && nClass <= ucFACTORY_LANDINGSHIP) ||
           nClass == ucSTATIONARYARTILLERY || nClass == ucGATE;
}

int ClassOf(const CEntity* pEntity)
{
    return pEntity != nullptr ? pEntity->GetUnitClass() : ucNONE;
}

constexpr float DEGREES_PER_RADIAN = 57.29578f;
} // namespace

SClassEntities* CAIGeneral::FindClassRecord(int nUnitClass) const
{
    for (SClassEntities* pRecord : m_aClassEntities)
        if (pRecord->m_nClass == nUnitClass)
            return pRecord;
    return nullptr;
}

CEntityDataVector& CAIGeneral::GetClassEntities(int nUnitClass)
{
    // A class no table gives is kept with the classless entities.
    if (nUnitClass < 0 || nUnitClass >= UNIT_CLASSES)
        nUnitClass = ucNONE;
    if (SClassEntities* pRecord = FindClassRecord(nUnitClass))
        return pRecord->m_vecEntities;
    auto* pRecord = new SClassEntities;
    pRecord->m_nClass = nUnitClass;
    m_aClassEntities.Add(pRecord);
    return pRecord->m_vecEntities;
}

CEntityDataVector& CAIGeneral::GetClassEntitiesOf(const CEntity* pEntity)
{
    return GetClassEntities(ClassOf(pEntity));
}

CEntityDataVector& CAIGeneral::GetGroup(int nResource)
{
    for (SResourceGroup* pGroup : m_aResourceGroups)
        if (pGroup->m_nResource == nResource)
            return pGroup->m_vecSources;
    auto* pGroup = new SResourceGroup;
    pGroup->m_nResource = nResource;
    m_aResourceGroups.Add(pGroup);
    return pGroup->m_vecSources;
}

SClassEntities* CAIGeneral::FindClassRecordOf(const CEntity* pEntity) const
{
    int nClass = ClassOf(pEntity);
    if (nClass < 0 || nClass >= UNIT_CLASSES)
        nClass = ucNONE;
    return FindClassRecord(nClass);
}

// Queries look records up without making them: a question must not change what a saved game holds.
int CAIGeneral::GetUnitChief(const CEntity* pEntity) const
{
    int32_t nChief = cnNONDEFINE;
    if (const SClassEntities* pRecord = pEntity != nullptr ? FindClassRecordOf(pEntity) : nullptr)
        pRecord->m_vecEntities.GetValue(pEntity, nChief);
    return nChief;
}

bool CAIGeneral::HoldsEntity(const CEntity* pEntity) const
{
    int32_t nChief = cnNONDEFINE;
    const SClassEntities* pRecord = pEntity != nullptr ? FindClassRecordOf(pEntity) : nullptr;
    return pRecord != nullptr && pRecord->m_vecEntities.GetValue(pEntity, nChief);
}

void CAIGeneral::TakeEntity(CEntity* pEntity)
{
    if (pEntity == nullptr || IsDying(pEntity) || pEntity->m_nOwner != m_nPlayer)
        return;
    // An entity taken twice (an owner change back and forth before the rival manager's update)
    // would sit in a chief's list twice and count twice.
    if (GetClassEntitiesOf(pEntity).AddUnique(pEntity) < 0)
        return;
    if (!AssignToChief(pEntity))
        AddToFreeUnits(pEntity);

    const int nClass = ClassOf(pEntity);
    // A finished storage taken over (placed with the town, or won from another player) serves its
    // resource's chief when that chief has none yet: otherwise no worker would ever go into it, and
    // a storage with a work place takes no load while it stands empty.
    if (m_bAIOff == 0 && nClass >= ucLUMBERMILL && nClass <= ucBLACKSMITH &&
        (pEntity->m_dwEntityFlags & efBUILT) != 0)
        GetChief(nClass - ucLUMBERMILL)->OnBuildingComplete(nClass, pEntity);

    // A source of the player's own (a manned mine) never shows in its units' scans, which look at
    // neutral and enemy entities only: without this its miners would never be sent there.
    AddResourceSource(pEntity);

    if (m_bGatesDisabled == 0 && nClass == ucGATE && pEntity->GetAIInfo() != nullptr &&
        !pEntity->IsGateOpen())
        PostOpenGate(pEntity, true);

    if (IsWallPiece(nClass))
        ++m_Statistics.m_nWallPiecesTaken;
    else if (IsBuildingClass(nClass))
        ++m_Statistics.m_nBuildingsTaken;
    else
        ++m_Statistics.m_nUnitsTaken;
}

void CAIGeneral::ForgetEntity(CEntity* pEntity)
{
    if (pEntity == nullptr || IsDying(pEntity))
        return;
    // The record's reference may be the last but one while the chief lets go.
    pEntity->AddRef();
    if (CAICommander* pChief = GetChief(GetUnitChief(pEntity)))
        pChief->ReleaseUnit(pEntity);
    if (SClassEntities* pRecord = FindClassRecordOf(pEntity))
        pRecord->m_vecEntities.Remove(pEntity);
    m_vecFreeUnits.Remove(pEntity);
    pEntity->Release();
}

void CAIGeneral::OnUnitClassChanged(CEntity* pEntity, int nOldClass)
{
    if (pEntity == nullptr || IsDying(pEntity))
        return;
    pEntity->AddRef();
    int32_t nChief = cnNONDEFINE;
    if (SClassEntities* pOld = FindClassRecord(nOldClass))
        if (pOld->m_vecEntities.GetValue(pEntity, nChief))
            pOld->m_vecEntities.Remove(pEntity);
    CEntityDataVector& newRecord = GetClassEntitiesOf(pEntity);
    newRecord.AddUnique(pEntity);
    newRecord.SetValue(pEntity, nChief);
    if (CAICommander* pChief = GetChief(nChief))
        pChief->OnEntityRemoved(pEntity, nOldClass);
    pEntity->Release();
}

void CAIGeneral::OnBuildingDestroyed(CEntity* pEntity)
{
    if (pEntity == nullptr || m_bAIOff != 0)
        return;
    const int nClass = ClassOf(pEntity);
    if (!IsRebuilt(nClass))
        return;
    const int nChief = GetUnitChief(pEntity);
    if (HasBuildOrderFor(nClass, nChief))
        return;
    // The heading brings the old orientation back through the build chief's rotation about z.
    const CVector3 vForward = pEntity->m_mOrientation.GetRow(0);
    SBuildOrder order;
    order.m_nType = nClass;
    order.m_nCount = 1; // has a place
    order.m_fX = pEntity->m_vOrigin.x;
    order.m_fY = pEntity->m_vOrigin.y;
    order.m_fZ = std::atan2(vForward.y, vForward.x) * DEGREES_PER_RADIAN;
    order.m_nFlags = 0; // the place is not fixed
    order.m_nPriority = nChief;
    m_BuildChief.AddBuildOrder(order);
}

void CAIGeneral::QueueEntity(CEntity* pEntity)
{
    if (pEntity == nullptr || IsDying(pEntity) || m_bAIOff != 0 || !pEntity->IsAttackable())
        return;
    if (m_vecSeenEntities.Find(pEntity) >= 0)
        return;
    m_bNewSightings = 1;
    m_vecSeenEntities.Add(pEntity);
}

void CAIGeneral::AddResourceSource(CEntity* pEntity)
{
    if (pEntity == nullptr || pEntity->m_wResourceQuantity == 0)
        return;
    const SUnitDescription* pDescription = pEntity->GetDescription();
    const int nResource = pDescription != nullptr ? pDescription->m_nResourcesIssue : rtNONE;
    if (nResource < rtWOOD || nResource > rtIRON)
        return;
    CEntityDataVector& group = GetGroup(nResource);
    const bool bFirst = group.GetSize() == 0;
    if (group.AddUnique(pEntity) < 0 || !bFirst)
        return;
    if (nResource == rtWOOD)
        m_bWoodSourcesNew = 1;
    else if (nResource == rtSTONE)
        m_bStoneSourcesNew = 1;
    else
        m_bIronSourcesNew = 1;
}

void CAIGeneral::ReleaseUnit(CEntity* pEntity)
{
    if (pEntity == nullptr)
        return;
    if (SClassEntities* pRecord = FindClassRecordOf(pEntity))
        pRecord->m_vecEntities.SetValue(pEntity, cnNONDEFINE);
    if (pEntity->m_nOwner == m_nPlayer)
        m_vecFreeUnits.AddUnique(pEntity);
}

void CAIGeneral::AddToFreeUnits(CEntity* pEntity)
{
    if (pEntity != nullptr && pEntity->m_nOwner == m_nPlayer)
        m_vecFreeUnits.AddUnique(pEntity);
}

void CAIGeneral::OnUnitBehaviourChanged(CEntity* pEntity)
{
    if (CAICommander* pChief = GetChief(GetUnitChief(pEntity)))
        pChief->OnUnitBehaviourChanged(pEntity);
}

void CAIGeneral::OnUnitFree(CEntity* pEntity)
{
    if (pEntity == nullptr)
        return;
    int32_t nChief = cnNONDEFINE;
    const SClassEntities* pRecord = FindClassRecordOf(pEntity);
    if (pRecord == nullptr || !pRecord->m_vecEntities.GetValue(pEntity, nChief))
        return;
    if (CAICommander* pChief = GetChief(nChief))
        pChief->OnUnitFree(pEntity);
    else if (!AssignToChief(pEntity))
        AddToFreeUnits(pEntity);
}

void CAIGeneral::Clear()
{
    m_vecFreeUnits.RemoveAll();
    m_vecTransfer.RemoveAll();
    m_aClassEntities.DeleteAll();
    m_aResourceGroups.DeleteAll();
    m_vecSeenEntities.RemoveAllWithValues();
    for (int nKind = cnLUMBERCHIEF; nKind <= cnDEFENDCHIEF; ++nKind)
        GetChief(nKind)->ClearUnits();
}
