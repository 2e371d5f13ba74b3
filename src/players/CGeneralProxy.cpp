/*
 * Answers questions about a player's stocks, classes, upgrades and entities along one of two
 * paths. A net client reads the state last given to SetState or walks the entities in the thing
 * grid; otherwise the player's general is asked, and a missing general gives false, zero or
 * nothing. For sending, TakeChangedState has BuildState gather a fresh state and hands it out when
 * it differs from the one remembered for that player. Both ends must get the same list from
 * GetBuildingTypes, because the buildable bits are numbered by position in it.
 */
#include "players/CGeneralProxy.h"

#include "core/AppHost.h"
#include "core/LocalizedText.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/CommandRunner.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "units/BehaviourCodes.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SRequirements.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "units/UnitGenerals.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The box of a world query: every thing of the map and far beyond it.
constexpr float WORLD_QUERY_RADIUS = 50000.0f;

CAIRivalManager* Rivals()
{
    // Null while no world exists; the callers here treat that like a missing general.
    CWorld* pWorld = g_pWorld;
    return pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
}

CAIGeneral* GeneralOf(int nPlayer)
{
    CAIRivalManager* pRivals = Rivals();
    // Negative ids are stopped here, so an unowned entity's owner of -1 gives no general.
    return pRivals != nullptr && nPlayer >= 0 ? pRivals->GetGeneral(nPlayer) : nullptr;
}

bool IsClient()
{
    return CEntity::IsNetClient();
}

bool IsDyingOrRemoved(const CEntity& entity)
{
    return entity.IsRemoved() || (entity.m_dwEntityFlags & efDEAD) != 0;
}

// Every entity of the world in the main grid's query order; pfnVisit returns false to stop.
template <typename TVisit>
void VisitWorldEntities(TVisit visit)
{
    // Stands in for the test that a world with its managers exists before the grid is queried.
    if (Rivals() == nullptr)
        return;
    SBoundingBox box;
    box.m_vMin = CVector3(-WORLD_QUERY_RADIUS, -WORLD_QUERY_RADIUS, -WORLD_QUERY_RADIUS);
    box.m_vMax = CVector3(WORLD_QUERY_RADIUS, WORLD_QUERY_RADIUS, WORLD_QUERY_RADIUS);
    // The cast in the loop relies on cbENTITY letting nothing but entities through.
    CThingQuery query(box, GRID_KEY_MAIN);
    while (CThing* pThing = query.Next(cbENTITY))
        if (!visit(*static_cast<CEntity*>(pThing)))
            return;
}

// Every entity the general holds, class record by class record in creation order.
template <typename TVisit>
void VisitGeneralEntities(const CAIGeneral& general, TVisit visit)
{
    // The lists are walked live by index, so a visitor must not add entities to the general or
    // remove them. A visitor's false ends both loops, not just the current record.
    for (int r = 0; r < general.GetClassRecordCount(); ++r)
    {
        const SClassEntities* pRecord = general.GetClassRecordAt(r);
        // Empty slots are skipped, so visitors always get a real entity.
        for (int i = 0; i < pRecord->m_vecEntities.GetSize(); ++i)
            if (CEntity* pEntity = pRecord->m_vecEntities.GetAt(i))
                if (!visit(*pEntity, pRecord->m_nClass))
                    return;
    }
}

// A building whose finished form gives sight: classes 0, 3 to 10, 13 to 20 and 36.
bool IsSightBuildingClass(int nClass)
{
    return nClass == ucFARM || (nClass >= ucLUMBERMILL && nClass <= ucBARRACK_MOBIL_SHOOTER) ||
           (nClass >= ucEXPLOSIVELAB && nClass <= ucFACTORY_LANDINGSHIP) || nClass == ucGATE;
}

// The build panel's classes: 0, 3 to 20, 26, 32 to 36.
bool IsBuildPanelClass(int nClass)
{
    return nClass == ucFARM || (nClass >= ucLUMBERMILL && nClass <= ucFACTORY_LANDINGSHIP) ||
           nClass == ucSTATIONARYARTILLERY || (nClass >= ucWALLLIGHT && nClass <= ucGATE);
}

SPositionSnapshot StaticSight(const CEntity& entity, float fRadius)
{
    SPositionSnapshot snapshot;
    snapshot.m_fX = entity.m_vOrigin.x;
    snapshot.m_fY = entity.m_vOrigin.y;
    snapshot.m_fRadius = fRadius;
    return snapshot;
}

// The client's sight rule for one entity of the world query (the iron sources handled before).
bool GivesClientSight(const CEntity& entity, int nGroup)
{
    const int nClass = entity.GetUnitClass();
    const uint32_t dwFlags = entity.m_dwEntityFlags;
    // Buildings are settled here, before the sight range and the group are looked at: a finished
    // one gives sight whatever nGroup is, and a preview or a dead one never does.
    if (IsSightBuildingClass(nClass))
        return (dwFlags & efBUILT) != 0 && (dwFlags & (efDEAD | efPREVIEW)) == 0;
    // GetVisionSources reads through this pointer without testing it again, so a null range has to
    // be refused here.
    if (!entity.HasAI() || entity.m_pfClientSightRange == nullptr)
        return false;
    const int nBehaviour = entity.GetBehaviour();
    // Units driving, manning a gun passively or riding along add no sight of their own.
    if (nBehaviour == tubDRIVE || nBehaviour == tubGUNNER_PASSIVE || nBehaviour == tubPASSENGER ||
        nBehaviour == tubLANDINGSHIP_PASSENGER)
        return false;
    const bool bPerson = nClass == ucWORKER || nClass == ucMEDIC ||
                         (nClass >= ucKEEPER && nClass <= ucARTILLERY) ||
                         (nClass >= ucRAM && nClass <= ucLANDINGSHIP);
    const bool bTower = nClass == ucLIGHTTOWER || nClass == ucHEAVYTOWER || nClass == ucSTATIONARYARTILLERY;
    if (bTower)
    {
        // An unmanned tower sees nothing.
        if (entity.HasGunnerPlaces() && entity.GetGunnerCount() == 0)
            return false;
    }
    else if (!bPerson)
    {
        return false;
    }
    // Units count as group 0: an nGroup of -1 or 0 lets them through, 2 does not.
    return nGroup < 0 || nGroup == 0;
}
} // namespace

// ---- The stocks and the state's answers ----

bool CGeneralProxy::IsBelowLimit(int nPlayer, int nUnitClass) const
{
    // The client holds one state, so here and in the other answers read from m_State the player
    // number plays no part.
    if (IsClient())
        return SGeneralState::HasBit(m_State.qwClassesBelowLimit, nUnitClass);
    const CAIGeneral* pGeneral = GeneralOf(nPlayer);
    return pGeneral != nullptr && pGeneral->IsBelowLimit(nUnitClass);
}

bool CGeneralProxy::IsBuildingAvailable(int nPlayer, int nUnitClass) const
{
    // The state keeps the unavailable classes, so the bit is inverted. Before the first state
    // arrives all bits are zero: every class reads as available, yet none as below its limit.
    if (IsClient())
        return !SGeneralState::HasBit(m_State.qwUnavailableClasses, nUnitClass);
    const CAIGeneral* pGeneral = GeneralOf(nPlayer);
    return pGeneral != nullptr && pGeneral->IsBuildingAvailable(nUnitClass);
}

bool CGeneralProxy::IsUpgradeAvailable(int nPlayer, int nUpgrade) const
{
    // BuildState sends nothing about this, so a client does not hold an upgrade back on these
    // grounds.
    if (IsClient())
        return true;
    const CAIGeneral* pGeneral = GeneralOf(nPlayer);
    return pGeneral != nullptr && pGeneral->IsUpgradeAvailable(nUpgrade);
}

void CGeneralProxy::GetUnitCounts(uint32_t anCounts[SGeneralState::UNIT_COUNT_VALUES], int nPlayer) const
{
    if (IsClient())
    {
        // The size is taken from the state's array because anCounts is just a pointer here,
        // whatever its declaration looks like. The caller must provide room for UNIT_COUNT_VALUES
        // numbers.
        std::memcpy(anCounts, m_State.aUnitCounts, sizeof(m_State.aUnitCounts));
        return;
    }
    // Zeroed first, so a player without a general gets zeros and not the caller's old values.
    std::fill(anCounts, anCounts + SGeneralState::UNIT_COUNT_VALUES, 0u);
    if (const CAIGeneral* pGeneral = GeneralOf(nPlayer))
        pGeneral->GetUnitCounts(anCounts);
}

void CGeneralProxy::GetResources(int nPlayer, int& nWood, int& nStone, int& nIron) const
{
    nWood = nStone = nIron = 0;
    if (IsClient())
    {
        nWood = m_State.nWood;
        nStone = m_State.nStone;
        nIron = m_State.nIron;
        return;
    }
    if (const CAIGeneral* pGeneral = GeneralOf(nPlayer))
        pGeneral->GetResources(nWood, nStone, nIron);
}

int CGeneralProxy::GetUnitsCountByType(int nType, int nPlayer) const
{
    // The state sent to clients has no counts by type, so 0 here does not mean that the player has
    // none.
    if (IsClient())
        return 0;
    const CAIGeneral* pGeneral = GeneralOf(nPlayer);
    return pGeneral != nullptr ? pGeneral->GetUnitsCountByType(nType, true) : 0;
}

int CGeneralProxy::GetUnitsCountOfTypes(std::span<const int32_t> aTypes, int nPlayer) const
{
    if (IsClient())
        return 0;
    const CAIGeneral* pGeneral = GeneralOf(nPlayer);
    return pGeneral != nullptr ? pGeneral->GetUnitsCountOfTypes(aTypes, true) : 0;
}

void CGeneralProxy::GetResourcesText(std::u16string& strOut, int nPlayer, int nWood, int nStone, int nIron,
                                     bool bCompare) const
{
    // Appends three texts to strOut in the order wood, stone, iron. With bCompare, a stock of 50
    // against a cost of 80 picks the Low text, while a cost of exactly 50 still picks the OK one;
    // without bCompare the OK texts are used throughout.
    int anStock[3] = {0, 0, 0};
    GetResources(nPlayer, anStock[0], anStock[1], anStock[2]);
    const int anCost[3] = {nWood, nStone, nIron};
    static const char* const s_apszOK[3] = {"BuildResources_WoodOK", "BuildResources_StoneOK",
                                            "BuildResources_IronOK"};
    static const char* const s_apszLow[3] = {"BuildResources_WoodLow", "BuildResources_StoneLow",
                                             "BuildResources_IronLow"};
    // The texts come from a data file: the cost fills a placeholder, the text is never a format.
    for (int i = 0; i < 3; ++i)
        strOut += TextFormatInt(bCompare && anStock[i] < anCost[i] ? s_apszLow[i] : s_apszOK[i], "@COST@",
                                anCost[i]);
}

bool CGeneralProxy::HasUpgrade(int nPlayer, int nUpgrade) const
{
    if (IsClient())
        return m_State.HasUpgrade(nUpgrade);
    const CAIGeneral* pGeneral = GeneralOf(nPlayer);
    return pGeneral != nullptr && pGeneral->HasResearched(nUpgrade);
}

int CGeneralProxy::GetNation(int nPlayer) const
{
    if (IsClient())
        return m_State.nNation;
    const CAIGeneral* pGeneral = GeneralOf(nPlayer);
    return pGeneral != nullptr ? pGeneral->GetNation() : 0;
}

bool CGeneralProxy::GetSpeedTogether(int nPlayer) const
{
    if (IsClient())
        return m_State.bSpeedTogether != 0;
    const CAIGeneral* pGeneral = GeneralOf(nPlayer);
    return pGeneral != nullptr && pGeneral->GetSpeedTogether();
}

void CGeneralProxy::SetSpeedTogether(int nPlayer, bool bTogether)
{
    // Posts a command and sets no value here. On a client, GetSpeedTogether goes on reading
    // m_State, so the switch does not show at once.
    CommandDoor().PostSpeedTogether(SSpeedTogetherCommand{nPlayer, bTogether});
}

void CGeneralProxy::ReturnResourcesFromBuilding(int nPlayer, CEntity* pBuilding)
{
    if (pBuilding == nullptr)
        return;
    // A client's refund is the host's to judge and make.
    if (!CommandDoor().RunsHere())
    {
        PostRefund(pBuilding);
        return;
    }
    // nPlayer matters on this path alone: a posted refund names just the building.
    if (CAIGeneral* pGeneral = GeneralOf(nPlayer))
        pGeneral->ReturnResourcesFromBuilding(pBuilding);
}

CEntityDataVector* CGeneralProxy::GetGroup(int nPlayer, int nResource) const
{
    if (IsClient())
        return nullptr;
    CAIGeneral* pGeneral = GeneralOf(nPlayer);
    // Hands out the general's own list, not a copy, so a change made through the pointer reaches
    // the general. Callers must be ready for null, which is what every client gets.
    return pGeneral != nullptr ? &pGeneral->GetGroup(nResource) : nullptr;
}

int CGeneralProxy::GetPlayerCount() const
{
    const CAIRivalManager* pRivals = Rivals();
    if (IsClient() || pRivals == nullptr)
        return 0;
    // This is the highest player id plus one, not the number of generals: ids 0 and 3 give 4, and
    // no generals give 0. It suits loops over ids, where some may have no general.
    int nHighest = -1;
    for (int i = 0; i < pRivals->GetGeneralCount(); ++i)
        nHighest = std::max(nHighest, pRivals->GetGeneralAt(i)->GetPlayer());
    return nHighest + 1;
}

// ---- Entity queries ----

int CGeneralProxy::CountEntitiesOfClass(int nPlayer, int nUnitClass, int nGroup) const
{
    int nCount = 0;
    if (IsClient())
    {
        // The client's count looks at owner, class, built flag and life; nGroup is used by the
        // general's count alone.
        VisitWorldEntities(
            [&](CEntity& entity)
            {
                if (entity.m_nOwner == nPlayer && entity.GetUnitClass() == nUnitClass &&
                    (entity.m_dwEntityFlags & efBUILT) != 0 && !IsDyingOrRemoved(entity))
                    ++nCount;
                return true;
            });
        return nCount;
    }
    const CAIGeneral* pGeneral = GeneralOf(nPlayer);
    return pGeneral != nullptr ? pGeneral->CountBuiltOfClass(nUnitClass, nGroup) : 0;
}

void CGeneralProxy::GetAllEntities(std::vector<CEntity*>& aOut) const
{
    if (IsClient())
    {
        VisitWorldEntities(
            [&](CEntity& entity)
            {
                // Clients skip unowned and hidden entities here, while the general's path takes
                // everything in its lists. Neither path tests efDEAD, so callers that need living
                // units must check for themselves.
                if (entity.m_nOwner != -1 && !entity.IsRemoved() && (entity.m_dwEntityFlags & efHIDDEN) == 0)
                    aOut.push_back(&entity);
                return true;
            });
        return;
    }
    const CAIRivalManager* pRivals = Rivals();
    if (pRivals == nullptr)
        return;
    for (int i = 0; i < pRivals->GetGeneralCount(); ++i)
        VisitGeneralEntities(*pRivals->GetGeneralAt(i),
                             [&](CEntity& entity, int)
                             {
                                 aOut.push_back(&entity);
                                 return true;
                             });
}

void CGeneralProxy::GetEntitiesOfPlayer(int nPlayer, std::vector<CEntity*>& aOut) const
{
    if (IsClient())
    {
        VisitWorldEntities(
            [&](CEntity& entity)
            {
                // Without the test for -1, asking for player -1 would collect every unowned entity
                // on the map. On the other path GeneralOf refuses that id.
                if (entity.m_nOwner == nPlayer && nPlayer != -1 && !entity.IsRemoved() &&
                    (entity.m_dwEntityFlags & efHIDDEN) == 0)
                    aOut.push_back(&entity);
                return true;
            });
        return;
    }
    if (const CAIGeneral* pGeneral = GeneralOf(nPlayer))
        VisitGeneralEntities(*pGeneral,
                             [&](CEntity& entity, int)
                             {
                                 aOut.push_back(&entity);
                                 return true;
                             });
}

void CGeneralProxy::GetIdleWorkers(int nPlayer, std::vector<CEntity*>& aOut) const
{
    if (IsClient())
    {
        VisitWorldEntities(
            [&](CEntity& entity)
            {
                if (entity.m_nOwner == nPlayer && !IsDyingOrRemoved(entity) && entity.CanHarvest() &&
                    entity.IsIdle())
                    aOut.push_back(&entity);
                return true;
            });
        return;
    }
    if (const CAIGeneral* pGeneral = GeneralOf(nPlayer))
    {
        // The general fills its own vector type, so the entries are copied over; aOut is appended
        // to, never emptied.
        CEntityVector vecWorkers;
        pGeneral->GetIdleWorkers(vecWorkers);
        for (int i = 0; i < vecWorkers.GetSize(); ++i)
            aOut.push_back(vecWorkers.GetAt(i));
    }
}

void CGeneralProxy::GetWorkersGathering(int nPlayer, int nKind, std::vector<CEntity*>& aOut) const
{
    if (IsClient())
    {
        // Otherwise every harvester whose value is rtNONE would match as gathering.
        if (nKind == rtNONE)
            return;
        VisitWorldEntities(
            [&](CEntity& entity)
            {
                // Despite its name, the value of GetResourceAmount is compared with a resource
                // kind here, not with a quantity.
                if (entity.m_nOwner == nPlayer && !IsDyingOrRemoved(entity) && entity.CanHarvest() &&
                    entity.GetResourceAmount() == nKind)
                    aOut.push_back(&entity);
                return true;
            });
        return;
    }
    if (const CAIGeneral* pGeneral = GeneralOf(nPlayer))
    {
        CEntityVector vecWorkers;
        pGeneral->GetWorkersGathering(nKind, vecWorkers);
        for (int i = 0; i < vecWorkers.GetSize(); ++i)
            aOut.push_back(vecWorkers.GetAt(i));
    }
}

bool CGeneralProxy::HasEntityOfClass(int nPlayer, int nUnitClass, bool bUsable) const
{
    if (IsClient())
    {
        bool bFound = false;
        VisitWorldEntities(
            [&](CEntity& entity)
            {
                // With bUsable false any living entity of the class is enough, even one that is
                // not operational.
                if (entity.m_nOwner == nPlayer && entity.GetUnitClass() == nUnitClass &&
                    !IsDyingOrRemoved(entity) && (!bUsable || entity.IsOperational(false)))
                    bFound = true;
                // Returning false at the first hit ends the walk over the world early.
                return !bFound;
            });
        return bFound;
    }
    const CAIGeneral* pGeneral = GeneralOf(nPlayer);
    return pGeneral != nullptr && pGeneral->HasClassEntity(nUnitClass, bUsable);
}

void CGeneralProxy::GetEntitiesOfClass(int nPlayer, int nUnitClass, std::vector<CEntity*>& aOut) const
{
    if (IsClient())
    {
        VisitWorldEntities(
            [&](CEntity& entity)
            {
                if (entity.m_nOwner == nPlayer && entity.GetUnitClass() == nUnitClass &&
                    !IsDyingOrRemoved(entity))
                    aOut.push_back(&entity);
                return true;
            });
        return;
    }
    if (const CAIGeneral* pGeneral = GeneralOf(nPlayer))
        VisitGeneralEntities(*pGeneral,
                             [&](CEntity& entity, int nClass)
                             {
                                 // The class comes from the record the entity is filed under; the
                                 // client path has no records and asks the entity itself.
                                 if (nClass == nUnitClass && !IsDyingOrRemoved(entity))
                                     aOut.push_back(&entity);
                                 return true;
                             });
}

void CGeneralProxy::GetEntitiesByClass(int nPlayer, int nClasses, std::vector<CEntity*>& aOut) const
{
    // Also keeps a negative count from turning into a huge vector size in the cast below.
    if (nClasses <= 0)
        return;
    // One bucket per class puts the result in class order while keeping the visit order within a
    // class. With nClasses 3, entities met as classes 2, 0, 2 come out as 0, 2, 2; a class 3
    // entity is dropped.
    std::vector<std::vector<CEntity*>> aByClass(static_cast<size_t>(nClasses));
    const auto Take = [&](CEntity& entity, int nClass)
    {
        if (nClass >= 0 && nClass < nClasses && !IsDyingOrRemoved(entity))
            aByClass[static_cast<size_t>(nClass)].push_back(&entity);
        return true;
    };
    // Take returns true every time, so this expression never stops the walk: another player's
    // entity is passed over by the short circuit and the rest go into their buckets.
    if (IsClient())
        VisitWorldEntities([&](CEntity& entity)
                           { return entity.m_nOwner != nPlayer || Take(entity, entity.GetUnitClass()); });
    else if (const CAIGeneral* pGeneral = GeneralOf(nPlayer))
        VisitGeneralEntities(*pGeneral, Take);
    for (const std::vector<CEntity*>& aClass : aByClass)
        aOut.insert(aOut.end(), aClass.begin(), aClass.end());
}

bool CGeneralProxy::CheckRequirements(int nPlayer, const SRequirements& requirements, CEntity* pEntity,
                                      bool bFree, int nValue) const
{
    if (!IsClient())
    {
        CAIGeneral* pGeneral = GeneralOf(nPlayer);
        return pGeneral != nullptr && pGeneral->CheckRequirements(requirements, pEntity, bFree, nValue);
    }
    // From here on the client judges by what it holds itself: stocks, upgrades and entities in its
    // world. pEntity, bFree and nValue have no influence on this path. Free build skips all the
    // tests, costs included.
    if (UnitGenerals::IsFreeBuild())
        return true;
    if (m_State.nWood < requirements.m_nWood || m_State.nStone < requirements.m_nStone ||
        m_State.nIron < requirements.m_nIron)
        return false;
    for (int32_t nUpgrade : requirements.m_aRequiredUpgrades)
        if (!HasUpgrade(nPlayer, nUpgrade))
            return false;
    // The building must be operational as well as present, hence the true.
    for (int32_t nClass : requirements.m_aRequiredBuildings)
        if (!HasEntityOfClass(nPlayer, nClass, true))
            return false;
    return true;
}

// ---- The build panel's lists ----

void CGeneralProxy::GetBuildingTypes(int nPlayer, std::vector<int>& aOut) const
{
    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    if (pTypes == nullptr)
        return;
    const int nNation = GetNation(nPlayer);
    const CAIDescriptionManager* pAI = g_GameTables.m_pAIDescriptions;
    for (int i = 0; i < pTypes->GetCount(); ++i)
    {
        const SUnitDescription* pType = pTypes->GetDescription(i);
        // Null and nation are tested first, so the class is derived just for types of the player's
        // own nation.
        if (pType == nullptr || pType->m_nNational != nNation ||
            !IsBuildPanelClass(pTypes->DeriveUnitClassOf(i, pAI)))
            continue;
        // The wall family shows once, by its plain wall: its other parts and diagonal gates stay off.
        const bool bOtherWall = pType->m_nWall >= 0 && pType->m_nWall != i;
        // A straight gate passes this test. As for the wall link, a type 40 whose m_nWall is 40 is
        // the plain wall and stays, while a type 41 that also points to 40 is left out.
        const bool bDiagonalGate = pType->m_nWallGate >= 0 && pType->m_bWallDiagonal != 0;
        if (bOtherWall || pType->m_nWallTower >= 0 || bDiagonalGate)
            continue;
        // The order is that of the description table. BuildState and GetBuildableTypes number
        // their bits by it, so a change of filter or order must be made on host and client alike.
        aOut.push_back(i);
    }
}

void CGeneralProxy::GetBuildableTypes(int nPlayer, std::vector<int>& aOut) const
{
    std::vector<int> aTypes;
    GetBuildingTypes(nPlayer, aTypes);
    if (IsClient())
    {
        // Bit i stands for the i-th entry of aTypes, not for type number i: with types 5, 9, 12
        // and bits 0 and 2 set, the result is 5 and 12. The mask has 64 bits, so entries past the
        // 64th cannot be reported to a client.
        for (size_t i = 0; i < aTypes.size() && i < 64; ++i)
            if (SGeneralState::HasBit(m_State.qwBuildableTypes, static_cast<int>(i)))
                aOut.push_back(aTypes[i]);
        return;
    }
    CAIGeneral* pGeneral = GeneralOf(nPlayer);
    if (pGeneral == nullptr)
        return;
    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    const CAIDescriptionManager* pAI = g_GameTables.m_pAIDescriptions;
    // A missing description table has already left aTypes empty, so pTypes is not touched in that
    // case.
    for (int nType : aTypes)
    {
        const int nClass = pTypes->DeriveUnitClassOf(nType, pAI);
        // Affordable and unlocked is not enough: the class must also be below its limit and
        // available to this general.
        if (pGeneral->CheckRequirements(pTypes->GetDescription(nType)->m_Requirements, nullptr, false, 0) &&
            pGeneral->IsBelowLimit(nClass) && pGeneral->IsBuildingAvailable(nClass))
            aOut.push_back(nType);
    }
}

// ---- Sight ----

void CGeneralProxy::GetVisionSources(int nPlayer, std::vector<SPositionSnapshot>& aSnapshots,
                                     std::vector<SPositionSnapshot>& aAmmunition, int nGroup) const
{
    if (IsClient())
    {
        VisitWorldEntities(
            [&](CEntity& entity)
            {
                if (entity.IsRemoved())
                    return true;
                const SUnitDescription* pType = entity.GetDescription();
                // A source sees for the player whose id is its group number; no script sets one
                // yet, so every source is in group 0.
                const int nSourceGroup = 0;
                // Decided before the owner is looked at, so a source needs no owner to give sight.
                // One that has run out fails the quantity test and goes on to the ordinary rules
                // below.
                if (pType != nullptr && pType->m_nResourcesIssue == 3 && entity.m_wResourceQuantity > 0 &&
                    nSourceGroup == nPlayer && (nGroup < 0 || nGroup == nSourceGroup))
                {
                    aSnapshots.push_back(StaticSight(entity, BUILDING_SIGHT));
                    return true;
                }
                // An nGroup of -1 asks for the player's own sight alone. With any other value,
                // entities of other owners go on to the sight rule too.
                if (entity.m_nOwner != nPlayer && nGroup == -1)
                    return true;
                if (!GivesClientSight(entity, nGroup))
                    return true;
                const int nClass = entity.GetUnitClass();
                // Sight buildings get the fixed radius and may have no range pointer. For the rest
                // GivesClientSight has already made sure that the pointer is set, so reading
                // through it is possible.
                aSnapshots.push_back(IsSightBuildingClass(nClass)
                                         ? StaticSight(entity, BUILDING_SIGHT)
                                         : StaticSight(entity, *entity.m_pfClientSightRange));
                return true;
            });
        return;
    }
    CAIRivalManager* pRivals = Rivals();
    CAIGeneral* pGeneral = GeneralOf(nPlayer);
    if (pRivals == nullptr || pGeneral == nullptr)
        return;
    // The player's own entities are collected with -1, whatever nGroup the caller asked for;
    // nGroup decides below what the other generals add.
    pGeneral->CollectPositionSnapshots(aSnapshots, -1);
    (void)aAmmunition; // the general keeps no ammunition list yet
    const CEntityDataVector& irons = pGeneral->GetGroup(3);
    for (int i = 0; i < irons.GetSize(); ++i)
        if (const CEntity* pSource = irons.GetAt(i))
            if (nPlayer == 0) // every source is in group 0, as on a client
                aSnapshots.push_back(StaticSight(*pSource, BUILDING_SIGHT));
    if (nGroup == -1)
        return;
    for (int i = 0; i < pRivals->GetGeneralCount(); ++i)
    {
        CAIGeneral* pOther = pRivals->GetGeneralAt(i);
        // The player's own general was collected above; taking it again would list its sources
        // twice.
        if (pOther != pGeneral)
            pOther->CollectPositionSnapshots(aSnapshots, nGroup);
    }
}

// ---- The host's sending and the client's state ----

bool CGeneralProxy::BuildState(int nPlayer, SGeneralState& state) const
{
    const CAIGeneral* pGeneral = GeneralOf(nPlayer);
    if (pGeneral == nullptr)
        return false;
    // Filled on the side and copied at the end, so the caller's state stays untouched when there
    // is no general.
    SGeneralState built;
    pGeneral->GetUnitCounts(built.aUnitCounts);
    pGeneral->GetResources(built.nWood, built.nStone, built.nIron);
    built.nNation = pGeneral->GetNation();
    built.bSpeedTogether = pGeneral->GetSpeedTogether() ? 1 : 0;
    // The 64-bit one matters in the shifts: class 36 needs bit 36, which a plain int could not
    // hold. CLASS_BITS must therefore not exceed 64.
    for (int nClass = 0; nClass < SGeneralState::CLASS_BITS; ++nClass)
    {
        if (!pGeneral->IsBuildingAvailable(nClass))
            built.qwUnavailableClasses |= uint64_t{1} << nClass;
        if (pGeneral->IsBelowLimit(nClass))
            built.qwClassesBelowLimit |= uint64_t{1} << nClass;
    }
    std::vector<int> aTypes;
    std::vector<int> aBuildable;
    GetBuildingTypes(nPlayer, aTypes);
    GetBuildableTypes(nPlayer, aBuildable);
    // Writes the bits GetBuildableTypes reads on a client: the position in the full list is the
    // bit number, and the limit of 64 keeps the shift in range.
    for (size_t i = 0; i < aTypes.size() && i < 64; ++i)
        if (std::find(aBuildable.begin(), aBuildable.end(), aTypes[i]) != aBuildable.end())
            built.qwBuildableTypes |= uint64_t{1} << i;
    for (int nUpgrade = 0; nUpgrade < SGeneralState::UPGRADE_BITS; ++nUpgrade)
        if (pGeneral->HasResearched(nUpgrade))
            built.SetUpgrade(nUpgrade);
    const CStateClock* pState = GetRunningState();
    built.dDayTime = pState != nullptr ? pState->GetDayTime() : 0.0;
    state = built;
    return true;
}

bool CGeneralProxy::IsSameState(const SGeneralState& a, const SGeneralState& b)
{
    // Compared field by field because the day time needs a tolerance: a clock that moved by less
    // than DAY_TIME_RESEND counts as unchanged, else the running clock alone would make nearly
    // every state look new.
    return std::memcmp(a.aUnitCounts, b.aUnitCounts, sizeof(a.aUnitCounts)) == 0 && a.nWood == b.nWood &&
           a.nStone == b.nStone && a.nIron == b.nIron && a.nNation == b.nNation &&
           a.qwUnavailableClasses == b.qwUnavailableClasses &&
           a.qwClassesBelowLimit == b.qwClassesBelowLimit && a.qwBuildableTypes == b.qwBuildableTypes &&
           a.qwUpgrades0 == b.qwUpgrades0 && a.qwUpgrades1 == b.qwUpgrades1 &&
           std::fabs(a.dDayTime - b.dDayTime) < DAY_TIME_RESEND && a.bSpeedTogether == b.bSpeedTogether;
}

bool CGeneralProxy::TakeChangedState(int nPlayer, SGeneralState& state)
{
    // The caller's state is filled before the comparison, so it may hold fresh values even when
    // the answer is false. The return value alone tells whether it is due for sending.
    if (nPlayer < 0 || !BuildState(nPlayer, state))
        return false;
    // A general's first state is compared with a zero one, which is what a fresh client holds.
    const auto it = m_SentStates.find(nPlayer);
    // If a player's first state is all zeros and the day time is still below the tolerance,
    // nothing is handed out, since the client already holds the same.
    if (IsSameState(state, it != m_SentStates.end() ? it->second : SGeneralState{}))
        return false;
    // Remembered as soon as it is handed out, so the caller has to send it: an equal state is not
    // offered again. Unsent states are not stored, so small clock steps add up against the last
    // one handed out until they reach DAY_TIME_RESEND.
    m_SentStates[nPlayer] = state;
    return true;
}

void CGeneralProxy::SetState(const SGeneralState& state)
{
    // Replaces the whole state at once, so the answers read from it always belong together. It is
    // kept even when no game state exists yet to take the day time.
    m_State = state;
    if (g_pAppHost != nullptr)
        if (CStateClock* pGame = g_pAppHost->GetStateOfKind(askGAME))
            pGame->SetDayTime(state.dDayTime);
}
