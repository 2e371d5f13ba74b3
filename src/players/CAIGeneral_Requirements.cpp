#include "app/CApp.h"
#include "core/SBoundingBox.h"
#include "players/CAIGeneral.h"
#include "units/CEntity.h"
#include "units/SRequirements.h"
#include "units/UnitClasses.h"
#include "units/UnitGenerals.h"
#include "world/CThingQuery.h"

#include <algorithm>

namespace
{
constexpr float WHOLE_MAP = 1e9f;

bool IsLiving(const CEntity* pUnit)
{
    return !pUnit->IsRemoved() && (pUnit->m_dwEntityFlags & (efDEAD | efPREVIEW)) == 0;
}
} // namespace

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
    aUnits.erase(std::unique(aUnits.begin(), aUnits.end()), aUnits.end());
}

bool CAIGeneral::CheckRequirements(const SRequirements& requirements, CEntity* pEntity, bool bFree,
                                   int nValue)
{
    const bool bSkipCosts = bFree || UnitGenerals::IsFreeBuild();
    if (!bSkipCosts)
    {
        // The costs are unsigned amounts; the stocks never pass 2^31 - 1.
        const int32_t anCost[3] = {requirements.m_nWood, requirements.m_nStone, requirements.m_nIron};
        for (int i = 0; i < 3; ++i)
            if (uint32_t(GetResource(i + 1)) < uint32_t(anCost[i]))
                return false;
    }
    for (int32_t nUpgrade : requirements.m_aRequiredUpgrades)
    {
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
        for (int i = 0; pRecord != nullptr && i < pRecord->m_vecEntities.GetSize() && !bHeld; ++i)
            bHeld = pRecord->m_vecEntities.GetAt(i)->IsOperational(true);
        if (!bHeld)
            return false;
    }
    return true;
}

bool CAIGeneral::IsUpgradeAvailable(int nUpgrade) const
{
    return std::find(m_aUnavailableUpgrades.begin(), m_aUnavailableUpgrades.end(), nUpgrade) ==
           m_aUnavailableUpgrades.end();
}

void CAIGeneral::SetUpgradeAvailable(int nUpgrade, bool bAvailable)
{
    auto it = std::find(m_aUnavailableUpgrades.begin(), m_aUnavailableUpgrades.end(), nUpgrade);
    if (bAvailable && it != m_aUnavailableUpgrades.end())
        m_aUnavailableUpgrades.erase(it);
    else if (!bAvailable && it == m_aUnavailableUpgrades.end())
        m_aUnavailableUpgrades.push_back(nUpgrade);
}

bool CAIGeneral::HasResearched(int nUpgrade) const
{
    return std::find(m_aUpgrades.begin(), m_aUpgrades.end(), nUpgrade) != m_aUpgrades.end();
}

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

CEntity* CAIGeneral::FindOtherEntityWith(const CEntity* pEntity, bool (*pfnTest)(CEntity*, int), int nValue)
{
    std::vector<CEntity*> aUnits;
    GetLivingUnits(aUnits);
    for (CEntity* pUnit : aUnits)
        if (pUnit != pEntity && pfnTest(pUnit, nValue))
            return pUnit;
    return nullptr;
}
