/*
 * Decides what a player may build or research and spreads finished upgrades over its units. Two
 * lists on the general carry the state: the upgrades it has, and those barred to it.
 * CheckRequirements reads the stocks, the first list and the class records without spending
 * anything. A newly gained upgrade enters the list and is then applied to the living units, while
 * ApplyUpgrades replays the list on a single entity. Searches over the player's units go through
 * GetLivingUnits, whose id order makes the result repeatable.
 */
#include "core/SBoundingBox.h"
#include "players/CAIGeneral.h"
#include "players/CommandRunner.h"
#include "things/CThingQuery.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SRequirements.h"
#include "units/SUpgradeDescription.h"
#include "units/UnitClasses.h"
#include "units/UnitGenerals.h"
#include "world/CGameTables.h"

#include <algorithm>

namespace
{
// Used as the radius of a sphere around the origin, so that the query's box takes in the map.
constexpr float WHOLE_MAP = 1e9f;

// Previews are refused along with the dead, so a building that is only being placed neither
// receives upgrades nor starts research.
bool IsLiving(const CEntity* pUnit)
{
    return !pUnit->IsRemoved() && (pUnit->m_dwEntityFlags & (efDEAD | efPREVIEW)) == 0;
}

// The classes where an upgrade is researched: Farms, the storages to the factories, stationary
// artillery, wall pieces and gates.
constexpr int RESEARCH_CLASSES[] = {ucFARM,
                                    ucLUMBERMILL,
                                    ucSTONEQUARRY,
                                    ucBLACKSMITH,
                                    ucIRONMINE,
                                    ucBARRACK_KEEPER,
                                    ucBARRACK_STRIKER,
                                    ucBARRACK_SHOOTER,
                                    ucBARRACK_MOBIL_SHOOTER,
                                    ucLIGHTTOWER,
                                    ucHEAVYTOWER,
                                    ucEXPLOSIVELAB,
                                    ucLADDERLAB,
                                    ucFACTORY_ARTILLERY,
                                    ucFACTORY_RAM,
                                    ucFACTORY_BATTLESHIP,
                                    ucFACTORY_CRUISER,
                                    ucFACTORY_TROOPER,
                                    ucFACTORY_LANDINGSHIP,
                                    ucSTATIONARYARTILLERY,
                                    ucWALLLIGHT,
                                    ucWALLWALK,
                                    ucWALLRAMP,
                                    ucWALLTOWER,
                                    ucGATE};

// Wraps the member call in a plain function, because FindOtherEntityWith takes a function pointer
// with this signature.
bool IsResearching(CEntity* pUnit, int nUpgrade)
{
    return pUnit->IsUpgradeInProgress(nUpgrade);
}
} // namespace

// Replaces the contents of aUnits with the player's living units, taken from the world query and
// not from the class records, in rising id order.
void CAIGeneral::GetLivingUnits(std::vector<CEntity*>& aUnits) const
{
    aUnits.clear();
    SBoundingBox box;
    box.AddSphere(CVector3(0.0f, 0.0f, 0.0f), WHOLE_MAP);
    CThingQuery query(box, m_nPlayer);
    while (CThing* pThing = query.Next(cbENTITY))
    {
        CEntity* pUnit = static_cast<CEntity*>(pThing);
        if (IsLiving(pUnit) && pUnit->m_nOwner == m_nPlayer)
            aUnits.push_back(pUnit);
    }
    // The grid's order follows the map's cells; the callers' choices must not depend on it.
    std::sort(aUnits.begin(), aUnits.end(),
              [](const CEntity* a, const CEntity* b) { return a->m_dwId < b->m_dwId; });
    // unique drops only neighbours that are equal, so it must follow the sort, which brings
    // repeats of one unit together.
    aUnits.erase(std::unique(aUnits.begin(), aUnits.end()), aUnits.end());
}

// Checks costs, then upgrades, then buildings, and stops at the first that fails. A free build
// skips the costs and the buildings, but the upgrades are still asked for.
bool CAIGeneral::CheckRequirements(const SRequirements& requirements, CEntity* pEntity, bool bFree,
                                   int nValue)
{
    const bool bSkipCosts = bFree || UnitGenerals::IsFreeBuild();
    if (!bSkipCosts)
    {
        // The costs are unsigned amounts; the stocks never pass 2^31 - 1.
        const int32_t anCost[3] = {requirements.m_nWood, requirements.m_nStone, requirements.m_nIron};
        // Resource kinds start at 1 while the array starts at 0. A stored cost of -1 reads as
        // 4294967295, which no stock can cover, so it refuses.
        for (int i = 0; i < 3; ++i)
            if (uint32_t(GetResource(i + 1)) < uint32_t(anCost[i]))
                return false;
    }
    for (int32_t nUpgrade : requirements.m_aRequiredUpgrades)
    {
        // An entity answers for itself and is told whether costs are skipped. Without one, the
        // general's own list of upgrades decides.
        const bool bHas = pEntity != nullptr ? pEntity->HasUpgrade(nUpgrade, bSkipCosts, nValue != 0)
                                             : HasResearched(nUpgrade);
        if (!bHas)
            return false;
    }
    if (bSkipCosts)
        return true;
    for (int32_t nClass : requirements.m_aRequiredBuildings)
    {
        const SClassEntities* pRecord = FindClassRecord(nClass);
        bool bHeld = false;
        // One operational building of each required class is enough, and the walk stops there. A
        // class without a record fails the check.
        for (int i = 0; pRecord != nullptr && i < pRecord->m_vecEntities.GetSize() && !bHeld; ++i)
            bHeld = pRecord->m_vecEntities.GetAt(i)->IsOperational(true);
        if (!bHeld)
            return false;
    }
    return true;
}

// The list names the barred upgrades, so an empty list means that each upgrade is available.
bool CAIGeneral::IsUpgradeAvailable(int nUpgrade) const
{
    return std::find(m_aUnavailableUpgrades.begin(), m_aUnavailableUpgrades.end(), nUpgrade) ==
           m_aUnavailableUpgrades.end();
}

// An upgrade is added only when absent, so erasing a single entry is enough to make it available
// again.
void CAIGeneral::SetUpgradeAvailable(int nUpgrade, bool bAvailable)
{
    auto it = std::find(m_aUnavailableUpgrades.begin(), m_aUnavailableUpgrades.end(), nUpgrade);
    if (bAvailable && it != m_aUnavailableUpgrades.end())
        m_aUnavailableUpgrades.erase(it);
    else if (!bAvailable && it == m_aUnavailableUpgrades.end())
        m_aUnavailableUpgrades.push_back(nUpgrade);
}

void CAIGeneral::SetAllUpgradesAvailable(bool bAvailable)
{
    m_aUnavailableUpgrades.clear();
    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    if (!bAvailable && pTypes != nullptr)
        for (int nUpgrade = 0; nUpgrade < pTypes->GetUpgradeCount(); ++nUpgrade)
            m_aUnavailableUpgrades.push_back(nUpgrade);
}

bool CAIGeneral::HasResearched(int nUpgrade) const
{
    return std::find(m_aUpgrades.begin(), m_aUpgrades.end(), nUpgrade) != m_aUpgrades.end();
}

// The early return keeps an upgrade from being applied twice to the same units. The units are
// collected into a vector first, so the loop does not walk the world while ApplyUpgrade changes
// them.
void CAIGeneral::AddUpgrade(int nUpgrade)
{
    if (HasResearched(nUpgrade))
        return;
    m_aUpgrades.Add(nUpgrade);
    std::vector<CEntity*> aUnits;
    GetLivingUnits(aUnits);
    for (CEntity* pUnit : aUnits)
        pUnit->ApplyUpgrade(nUpgrade);
}

void CAIGeneral::ApplyUpgrades(CEntity* pEntity)
{
    if (pEntity == nullptr)
        return;
    // Applying may change the entity's type but never this list.
    for (int i = 0; i < m_aUpgrades.GetSize(); ++i)
        pEntity->ApplyUpgrade(m_aUpgrades[i]);
}

// Posts one start, at the first suitable building in the order of RESEARCH_CLASSES and then of the
// record's list. The building must be living, its type must offer the upgrade, and the upgrade
// must be available there; if none fits, nothing is posted.
void CAIGeneral::StartUpgradeAnywhere(int nUpgrade)
{
    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    if (pTypes == nullptr)
        return;
    for (int nClass : RESEARCH_CLASSES)
    {
        const SClassEntities* pRecord = FindClassRecord(nClass);
        for (int i = 0; pRecord != nullptr && i < pRecord->m_vecEntities.GetSize(); ++i)
        {
            CEntity* pBuilding = pRecord->m_vecEntities.GetAt(i);
            const SUpgradeSet* pSet = pTypes->GetUpgradeSet(pBuilding->m_nType);
            if (!IsLiving(pBuilding) || pSet == nullptr || pSet->FindUpgrade(nUpgrade) == nullptr ||
                !pBuilding->IsUpgradeAvailable(nUpgrade))
                continue;
            PostStartUpgrade(pBuilding, nUpgrade);
            return;
        }
    }
}

bool CAIGeneral::IsUpgradeInProgressElsewhere(int nUpgrade, const CEntity* pExcept)
{
    return FindOtherEntityWith(pExcept, IsResearching, nUpgrade) != nullptr;
}

// Returns the matching unit with the lowest id, leaving out pEntity. A null pEntity leaves out
// nobody.
CEntity* CAIGeneral::FindOtherEntityWith(const CEntity* pEntity, bool (*pfnTest)(CEntity*, int), int nValue)
{
    std::vector<CEntity*> aUnits;
    GetLivingUnits(aUnits);
    for (CEntity* pUnit : aUnits)
        if (pUnit != pEntity && pfnTest(pUnit, nValue))
            return pUnit;
    return nullptr;
}
