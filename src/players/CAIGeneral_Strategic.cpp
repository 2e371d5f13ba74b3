#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/CommandRunner.h"
#include "unitai/CAICinematic.h"
#include "units/AreEnemies.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SNavPoint.h"
#include "units/SUnitDescription.h"
#include "units/SUpgradeDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameClock.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <vector>

namespace
{
// Below this squared distance an enemy shuts a gate (50 units); above it the gate opens.
constexpr float GATE_ENEMY_DISTANCE_SQ = 2500.0f;
// The Farms and LightTowers a leading general keeps built or on order.
constexpr int MIN_FARMS = 2;
constexpr int MIN_LIGHTTOWERS = 3;
// A resource chief gives up a surplus worker only while it holds more than this.
constexpr int SURPLUS_KEEP = 3;
// A wall tower nearer than 1 unit (squared) to an end of a fortress opening guards it.
constexpr float OPENING_TOWER_DISTANCE_SQ = 1.0f;

bool IsDying(const CEntity* pEntity)
{
    return (pEntity->m_dwEntityFlags & efDEAD) != 0 || pEntity->IsRemoved();
}

bool IsSoldierOrMachine(int nClass)
{
    return (nClass >= ucKEEPER && nClass <= ucARTILLERY) || (nClass >= ucRAM && nClass <= ucLANDINGSHIP);
}

bool IsStorage(int nClass)
{
    return nClass == ucLUMBERMILL || nClass == ucSTONEQUARRY || nClass == ucBLACKSMITH;
}

// A barracks or factory seen empty stands without a player until its worker is in; the defend
// chief takes only those with a work place.
bool IsCrewHostClass(int nClass)
{
    return nClass == ucLIGHTTOWER || nClass == ucHEAVYTOWER ||
           (nClass >= ucARTILLERY && nClass <= ucLANDINGSHIP) || nClass == ucGATE ||
           (nClass >= ucBARRACK_KEEPER && nClass <= ucBARRACK_MOBIL_SHOOTER) ||
           (nClass >= ucFACTORY_ARTILLERY && nClass <= ucFACTORY_LANDINGSHIP);
}

CAIRivalManager* Rivals()
{
    CWorld* pWorld = g_pWorld;
    return pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
}

// A hosted game holds the generals while a mission script shows its loading screen or a picture:
// the players are looking at it, not at the battle.
bool IsPausedByScript()
{
    return CEntity::IsNetHost() && g_GameClock.IsHeldByScriptScreen();
}

// The unit class of the type an upgrade effect names; ucNONE for a name no type has.
int ClassOfTypeName(const SUpgradeEffect& effect)
{
    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    const SUnitDescription* pType =
        pTypes != nullptr ? pTypes->FindDescription(effect.m_strText.GetString()) : nullptr;
    return pType != nullptr ? pType->m_nUnitClass : ucNONE;
}

// Starts every upgrade of the entity's type that has an effect passing the test and that it can
// start now, in the order of the type's results.
template <class TTest>
void StartUpgradesWith(CEntity* pEntity, TTest test)
{
    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    const SUpgradeSet* pSet = pTypes != nullptr ? pTypes->GetUpgradeSet(pEntity->m_nType) : nullptr;
    if (pSet == nullptr)
        return;
    for (const SUpgradeResult& result : pSet->m_aResults)
        if (std::any_of(result.m_aEffects.begin(), result.m_aEffects.end(), test) &&
            pEntity->IsUpgradeAvailable(result.m_nUpgrade))
            PostStartUpgrade(pEntity, result.m_nUpgrade);
}

SNavPoint NavPointOf(const CEntity* pEntity)
{
    return SNavPoint(pEntity->m_vOrigin.x, pEntity->m_vOrigin.y, pEntity->m_vOrigin.z);
}
} // namespace

void CAIGeneral::StrategicUpdate()
{
    if (IsPausedByScript())
        return;

    m_vecTransfer.PurgeDead(true);
    m_vecFreeUnits.PurgeDead(true);
    for (SClassEntities* pRecord : m_aClassEntities)
        pRecord->m_vecEntities.PurgeDead(true);
    for (SResourceGroup* pGroup : m_aResourceGroups)
    {
        CEntityDataVector& sources = pGroup->m_vecSources;
        for (int i = sources.GetSize() - 1; i >= 0; --i)
        {
            const CEntity* pSource = sources.GetAt(i);
            const SUnitDescription* pDescription = pSource->GetDescription();
            if (IsDying(pSource) || pSource->m_wResourceQuantity == 0 || pDescription == nullptr ||
                pDescription->m_nResourcesIssue == rtNONE)
                sources.RemoveAt(i);
        }
    }
    for (int i = m_vecSeenEntities.GetSize() - 1; i >= 0; --i)
    {
        CEntity* pSeen = m_vecSeenEntities.GetAt(i);
        if (IsDying(pSeen) || !pSeen->IsAttackable())
            m_vecSeenEntities.RemoveAt(i);
    }
    for (int nKind = cnLUMBERCHIEF; nKind <= cnDEFENDCHIEF; ++nKind)
        GetChief(nKind)->Update();
    AssignHouses();

    if (m_bAIOff != 0)
        return;

    StartAutomaticUpgrades();
    for (int nResource = 1; nResource <= 3; ++nResource)
        GetProvider(nResource)->StartStorageUpgrades();
    m_DefendChief.StartLeaderUpgrades();
    HandleSightings();
    // A kind's first known source sends that chief's idle hands to it.
    int32_t* apNew[] = {&m_bWoodSourcesNew, &m_bStoneSourcesNew, &m_bIronSourcesNew};
    for (int nResource = 1; nResource <= 3; ++nResource)
        if (*apNew[nResource - 1] != 0)
        {
            GetProvider(nResource)->GatherAll();
            *apNew[nResource - 1] = 0;
        }
    HandOutFreeUnits();
    OrderMinimumBuildings();
    MoveSurplusWorker();
    if (m_bGatesDisabled == 0)
        UpdateGates();
}

void CAIGeneral::StartAutomaticUpgrades()
{
    // Farms take every upgrade that adds to what their cradle makes.
    if (const SClassEntities* pFarms = FindClassRecord(ucFARM))
        for (int i = 0; i < pFarms->m_vecEntities.GetSize(); ++i)
        {
            CEntity* pFarm = pFarms->m_vecEntities.GetAt(i);
            if (!IsDying(pFarm) && pFarm->IsOperational(false))
                StartUpgradesWith(pFarm, [](const SUpgradeEffect& effect)
                                  { return effect.m_nKind == ueADD_CRADLE_PRODUCT; });
        }
    // A wall tower at a gate or gap of the fortress is raised into a light tower.
    std::vector<SPoint2D> aOpenings;
    m_BuildChief.GetFortressOpenings(aOpenings);
    StartOpeningTowerUpgrades(aOpenings);
    // Light, walk and ramp walls take every upgrade that turns them into another wall piece.
    for (int nClass = ucWALLLIGHT; nClass <= ucWALLRAMP; ++nClass)
    {
        const SClassEntities* pRecord = FindClassRecord(nClass);
        if (pRecord == nullptr)
            continue;
        for (int i = 0; i < pRecord->m_vecEntities.GetSize(); ++i)
        {
            CEntity* pWall = pRecord->m_vecEntities.GetAt(i);
            if (IsDying(pWall))
                continue;
            StartUpgradesWith(pWall,
                              [](const SUpgradeEffect& effect)
                              {
                                  const int nInto = ClassOfTypeName(effect);
                                  return effect.m_nKind == ueCHANGE_UNIT_TYPE && nInto >= ucWALLLIGHT &&
                                         nInto <= ucWALLTOWER;
                              });
        }
    }
}

void CAIGeneral::StartOpeningTowerUpgrades(const std::vector<SPoint2D>& aOpenings)
{
    const SClassEntities* pTowers = FindClassRecord(ucWALLTOWER);
    if (pTowers == nullptr)
        return;
    for (const SPoint2D& ptOpening : aOpenings)
    {
        // The first tower standing on the opening's end; one that is not ready takes nothing.
        CEntity* pTower = nullptr;
        for (int i = 0; i < pTowers->m_vecEntities.GetSize() && pTower == nullptr; ++i)
        {
            CEntity* pCandidate = pTowers->m_vecEntities.GetAt(i);
            const float dx = pCandidate->m_vOrigin.x - ptOpening.x;
            const float dy = pCandidate->m_vOrigin.y - ptOpening.y;
            if (dx * dx + dy * dy < OPENING_TOWER_DISTANCE_SQ)
                pTower = pCandidate;
        }
        if (pTower != nullptr && !IsDying(pTower) && pTower->IsOperational(false))
            StartUpgradesWith(
                pTower, [](const SUpgradeEffect& effect)
                { return effect.m_nKind == ueCHANGE_UNIT_TYPE && ClassOfTypeName(effect) == ucLIGHTTOWER; });
    }
}

void CAIGeneral::HandleSightings()
{
    if (m_bNewSightings == 0)
        return;
    m_bNewSightings = 0;
    SPoint2D ptTown{0.0f, 0.0f};
    const bool bTown = GetTownPosition(ptTown);
    const float fTownRange = 13.0f * m_BuildChief.GetTownRadius();
    for (int i = 0; i < m_vecSeenEntities.GetSize(); ++i)
    {
        if (m_vecSeenEntities.GetValue(i) == 0)
            continue;
        m_vecSeenEntities.SetValueAt(i, 0);
        CEntity* pSeen = m_vecSeenEntities.GetAt(i);
        const int nClass = pSeen->GetUnitClass();
        if (IsStorage(nClass))
        {
            const SClassEntities* pRecord = FindClassRecord(nClass);
            if (pRecord != nullptr && pRecord->m_vecEntities.GetSize() > 0)
                continue;
            // Without a town the distance counts as 0.
            float fDistanceSq = 0.0f;
            if (bTown)
            {
                const float dx = pSeen->m_vOrigin.x - ptTown.x;
                const float dy = pSeen->m_vOrigin.y - ptTown.y;
                const float fRadius = pSeen->GetRadius();
                fDistanceSq = dx * dx + dy * dy - fRadius * fRadius;
            }
            if (fDistanceSq < fTownRange * fTownRange && !m_BuildChief.HasPlacedOrder(nClass))
            {
                m_BuildChief.RemoveOrdersOfClass(nClass);
                GetChief(nClass - ucLUMBERMILL)->OnBuildingComplete(nClass, pSeen);
            }
        }
        else if (IsCrewHostClass(nClass))
        {
            m_DefendChief.AddCrewHost(pSeen);
            if (nClass == ucGATE)
                SendGateKeeper(pSeen);
        }
    }
}

void CAIGeneral::SendGateKeeper(CEntity* pGate)
{
    const SNavPoint point = NavPointOf(pGate);
    m_WoodChief.TakeUnits(1, &point, pGate, m_vecTransfer);
    HandOverTransfer(&m_DefendChief);
}

void CAIGeneral::HandOutFreeUnits()
{
    for (int i = 0; i < m_vecFreeUnits.GetSize();)
    {
        if (AssignToChief(m_vecFreeUnits.GetAt(i)))
            m_vecFreeUnits.RemoveAt(i);
        else
            ++i;
    }
}

void CAIGeneral::OrderMinimumBuildings()
{
    const auto Held = [this](int nClass)
    {
        const SClassEntities* pRecord = FindClassRecord(nClass);
        // A tower waiting for its crew belongs to nobody yet, but it stands.
        return (pRecord != nullptr ? pRecord->m_vecEntities.GetSize() : 0) +
               m_BuildChief.CountOrdersOfClass(nClass) + m_DefendChief.CountUnheldHosts(nClass);
    };
    SBuildOrder order;
    order.m_nCount = 0;              // no place: near the town
    order.m_fZ = 0.0f;               // heading
    order.m_nFlags = 0;              // the place is not fixed
    order.m_nPriority = cnNONDEFINE; // asked for by the general
    if (Held(ucFARM) < MIN_FARMS)
    {
        order.m_nType = ucFARM;
        m_BuildChief.AddBuildOrder(order);
    }
    if (Held(ucLIGHTTOWER) < MIN_LIGHTTOWERS)
    {
        order.m_nType = ucLIGHTTOWER;
        m_BuildChief.AddBuildOrder(order);
    }
}

CAICommander* CAIGeneral::FindSurplusProvider()
{
    CAICommander* pBest = nullptr;
    for (int nKind = cnLUMBERCHIEF; nKind <= cnIRONCHIEF; ++nKind)
    {
        CAICommander* pChief = GetChief(nKind);
        if (!ProviderHasSurplus(nKind) || pChief->GetUnitCount() <= SURPLUS_KEEP)
            continue;
        // The earlier chief wins a tie.
        if (pBest == nullptr || pChief->GetUnitCount() > pBest->GetUnitCount())
            pBest = pChief;
    }
    return pBest;
}

void CAIGeneral::MoveSurplusWorker()
{
    CAICommander* pProvider = FindSurplusProvider();
    if (pProvider == nullptr || !m_DefendChief.WantsUnits())
        return;
    CEntity* pUnit = pProvider->GiveUpUnit();
    if (pUnit == nullptr)
        return;
    // The chief's reference went with GiveUpUnit; ours keeps the unit alive meanwhile.
    pUnit->AddRef();
    if (!GiveToChief(&m_DefendChief, pUnit) && !AssignToChief(pUnit))
        AddToFreeUnits(pUnit);
    pUnit->CancelOrders();
    pUnit->Release();
}

void CAIGeneral::UpdateGates()
{
    CAIRivalManager* pRivals = Rivals();
    const SClassEntities* pGates = FindClassRecord(ucGATE);
    if (pRivals == nullptr || pGates == nullptr)
        return;
    CAIReviewManager& review = pRivals->GetReviewManager();
    for (int i = 0; i < pGates->m_vecEntities.GetSize(); ++i)
    {
        CEntity* pGate = pGates->m_vecEntities.GetAt(i);
        if (IsDying(pGate))
            continue;
        const float fDistanceSq = review.NearestEnemyDistanceSquared(m_nPlayer, pGate->m_vOrigin);
        const bool bOpen = pGate->IsGateOpen();
        if (fDistanceSq < GATE_ENEMY_DISTANCE_SQ && bOpen)
            PostOpenGate(pGate, false);
        else if (fDistanceSq > GATE_ENEMY_DISTANCE_SQ && !bOpen)
            PostOpenGate(pGate, true);
    }
}

void CAIGeneral::SetCalm(bool bCalm)
{
    const CAIRivalManager* pRivals = Rivals();
    if (pRivals == nullptr || !pRivals->IsHumanPlayer(m_nPlayer))
        m_bAIOff = bCalm ? 1 : 0;
    for (SClassEntities* pRecord : m_aClassEntities)
        for (int i = 0; i < pRecord->m_vecEntities.GetSize(); ++i)
            if (CAICinematic* pAI = pRecord->m_vecEntities.GetAt(i)->GetAI())
                pAI->SetCalm(bCalm);
    if (m_bAIOff == 0)
    {
        ResumeProviders();
        m_BuildChief.FindJobsForIdleUnits();
    }
}

void CAIGeneral::ReassignUnit(CEntity* pEntity)
{
    if (pEntity != nullptr && !AssignToChief(pEntity) && pEntity->m_nOwner == m_nPlayer)
        AddToFreeUnits(pEntity);
}

void CAIGeneral::TakeBackUnits(CAICommander* pChief)
{
    if (pChief == nullptr)
        return;
    m_vecTransfer.Assign(pChief->GetUnits());
    // Only the list goes: a chief's own ClearUnits would drop its orders and storage too.
    pChief->CAICommander::ClearUnits();
    for (int i = 0; i < m_vecTransfer.GetSize(); ++i)
    {
        CEntity* pUnit = m_vecTransfer.GetAt(i);
        if (SClassEntities* pRecord = FindClassRecordOf(pUnit))
            pRecord->m_vecEntities.SetValue(pUnit, cnNONDEFINE);
        if (!AssignToChief(pUnit) && pUnit->m_nOwner == m_nPlayer)
            AddToFreeUnits(pUnit);
    }
    m_vecTransfer.RemoveAll();
}

CEntity* CAIGeneral::FindThreatReference(const SPoint2D& ptTown) const
{
    // Persons, soldiers and mobile machines: whoever of them stands nearest to the town looks.
    CEntity* pNearest = nullptr;
    float fNearest = 0.0f;
    for (const SClassEntities* pRecord : m_aClassEntities)
    {
        const int nClass = pRecord->m_nClass;
        if (nClass != ucWORKER && nClass != ucMEDIC && !IsSoldierOrMachine(nClass))
            continue;
        for (int i = 0; i < pRecord->m_vecEntities.GetSize(); ++i)
        {
            CEntity* pUnit = pRecord->m_vecEntities.GetAt(i);
            if (IsDying(pUnit))
                continue;
            const float dx = pUnit->m_vOrigin.x - ptTown.x;
            const float dy = pUnit->m_vOrigin.y - ptTown.y;
            const float fDistanceSq = dx * dx + dy * dy;
            if (pNearest == nullptr || fDistanceSq < fNearest)
            {
                pNearest = pUnit;
                fNearest = fDistanceSq;
            }
        }
    }
    return pNearest;
}

bool CAIGeneral::FindNearestThreat(SPoint2D* pTarget, float* pStrength, float* pTowerStrength,
                                   float* pFlyingStrength)
{
    SPoint2D ptTown{0.0f, 0.0f};
    CAIRivalManager* pRivals = Rivals();
    if (pRivals == nullptr || !GetTownPosition(ptTown))
        return false;
    const CEntity* pReference = FindThreatReference(ptTown);
    if (pReference == nullptr)
        return false;
    CAIReviewManager& review = pRivals->GetReviewManager();
    const SReviewGroup* pWinner = nullptr;
    float fNearest = 2e20f;
    for (int i = 0; i < review.GetGroupSlots(); ++i)
    {
        const SReviewGroup* pGroup = review.GetGroup(i);
        if (pGroup == nullptr || pGroup->vecMembers.GetSize() == 0)
            continue;
        // A machine still waiting for its crew is no threat: the group's first fully crewed
        // member speaks for it.
        const CEntity* pFirst = nullptr;
        for (int j = 0; j < pGroup->vecMembers.GetSize() && pFirst == nullptr; ++j)
        {
            const CEntity* pMember = pGroup->vecMembers.GetAt(j);
            if (pMember->GetCrewCount() == pMember->GetCrewPlaceCount())
                pFirst = pMember;
        }
        if (pFirst == nullptr || !AreEnemies(pReference, pFirst))
            continue;
        const SPoint2D ptCentre = pGroup->rcArea.GetCentre();
        const float dx = ptCentre.x - ptTown.x;
        const float dy = ptCentre.y - ptTown.y;
        const float fDistanceSq = dx * dx + dy * dy;
        if (fDistanceSq < fNearest)
        {
            fNearest = fDistanceSq;
            pWinner = pGroup;
        }
    }
    if (pWinner == nullptr)
        return false;

    // Only the nearest member that is an animal or has a player, and the nearest of all, are
    // needed from the group sorted by distance: one pass finds both, the first in the group's
    // order winning a tie as in a stable sort. A group can hold thousands of units, and sorting
    // them for every leader's question each second cost more than the whole strategic second.
    const CVector3 vTown(ptTown.x, ptTown.y, 0.0f);
    auto DistanceSq = [&vTown](const CEntity* pEntity)
    {
        const CVector3 v = pEntity->m_vOrigin - vTown;
        return v.x * v.x + v.y * v.y + v.z * v.z;
    };
    const CEntityVector& vecMembers = pWinner->vecMembers;
    const CEntity* pNearestMember = nullptr;
    const CEntity* pTargetEntity = nullptr;
    float fNearestMember = 0.0f;
    float fNearestTarget = 0.0f;
    for (int i = 0; i < vecMembers.GetSize(); ++i)
    {
        const CEntity* pMember = vecMembers.GetAt(i);
        const float fDistanceSq = DistanceSq(pMember);
        if (pNearestMember == nullptr || fDistanceSq < fNearestMember)
        {
            pNearestMember = pMember;
            fNearestMember = fDistanceSq;
        }
        if ((pMember->IsAnimal() || pMember->m_nOwner >= 0) &&
            (pTargetEntity == nullptr || fDistanceSq < fNearestTarget))
        {
            pTargetEntity = pMember;
            fNearestTarget = fDistanceSq;
        }
    }
    if (pTarget != nullptr)
    {
        const CEntity* pAt = pTargetEntity != nullptr ? pTargetEntity : pNearestMember;
        *pTarget = SPoint2D{pAt->m_vOrigin.x, pAt->m_vOrigin.y};
    }
    for (int i = 0; i < vecMembers.GetSize(); ++i)
    {
        const CEntity* pMember = vecMembers.GetAt(i);
        const float fStrength = pMember->GetCombatStrength();
        const int nClass = pMember->GetUnitClass();
        if (pStrength != nullptr)
            *pStrength += fStrength;
        if (pTowerStrength != nullptr &&
            (nClass == ucLIGHTTOWER || nClass == ucHEAVYTOWER || nClass == ucSTATIONARYARTILLERY))
            *pTowerStrength += fStrength;
        if (pFlyingStrength != nullptr && pMember->IsFlying())
            *pFlyingStrength += fStrength;
    }
    return true;
}

bool CAIGeneral::ProviderHasSurplus(int nKind)
{
    const CAIProvider* pChief = GetProvider(nKind + 1);
    return pChief != nullptr && pChief->HasSurplus();
}

void CAIGeneral::ResumeProviders()
{
    for (int nResource = 1; nResource <= 3; ++nResource)
        GetProvider(nResource)->ResumeGathering();
}

void CAIGeneral::SendBuilders(const SPoint2D* pNear)
{
    if (!HasClassEntity(ucWORKER))
        return;
    const uint32_t nWanted = m_BuildChief.GetMissingBuilders();
    if (nWanted == 0)
        return;
    SNavPoint point;
    if (pNear != nullptr)
    {
        point.x = pNear->x;
        point.y = pNear->y;
        point.z = 0.0f;
    }
    m_WoodChief.TakeUnits(static_cast<int>(std::min<uint32_t>(nWanted, 0x7fffffffu)),
                          pNear != nullptr ? &point : nullptr, nullptr, m_vecTransfer);
    HandOverTransfer(&m_BuildChief);
}

void CAIGeneral::HandOverTransfer(CAICommander* pChief)
{
    // A unit the wood chief let go has left its list: one the other chief refuses would lead no
    // life of its own (still gathering, so never reported idle, and counted for no chief), and the
    // wood chief would look short of workers for good. It goes back through the general instead.
    // Handing out again may reach chiefs that use the transfer list: it is emptied first.
    CEntityVector vecUnits;
    vecUnits.Assign(m_vecTransfer);
    m_vecTransfer.RemoveAll();
    for (int i = 0; i < vecUnits.GetSize(); ++i)
        if (!GiveToChief(pChief, vecUnits.GetAt(i)))
            ReassignUnit(vecUnits.GetAt(i));
}

void CAIGeneral::OnBuildingBuilt(int nUnitClass, CEntity* pBuilding)
{
    const SClassEntities* pFarms = FindClassRecord(ucFARM);
    if (nUnitClass == ucFARM && pFarms != nullptr && pFarms->m_vecEntities.GetSize() > 1)
        m_DefendChief.RequestArmyBuildings(1);
    if (m_DefendChief.HasArmyBuildings(1))
        m_DefendChief.RequestArmyBuildings(0);
    if (m_DefendChief.HasArmyBuildings(2) && m_bFortressDisabled == 0)
        m_BuildChief.PlanFortress();
    if (nUnitClass == ucGATE && pBuilding != nullptr)
        SendGateKeeper(pBuilding);
}

void CAIGeneral::OnBuildingDamaged(CEntity* pEntity)
{
    if (pEntity == nullptr || m_bAIOff != 0)
        return;
    const int nClass = pEntity->GetUnitClass();
    if (nClass == ucFARM || (nClass >= 3 && nClass <= 20) || nClass == 26 ||
        (nClass >= ucWALLLIGHT && nClass <= ucGATE))
        m_BuildChief.AddRepairTarget(pEntity);
    if (nClass >= ucWALLLIGHT && nClass <= ucGATE)
        ClearGroupMarks();
}

void CAIGeneral::OnClassUnavailable(int nUnitClass)
{
    m_DefendChief.OnClassUnavailable(nUnitClass);
}
