#include "app/CApp.h"
#include "core/Random.h"
#include "core/SBoundingBox.h"
#include "players/CAIGeneral.h"
#include "units/CEntity.h"
#include "units/SRequirements.h"
#include "units/UnitClasses.h"
#include "units/UnitGenerals.h"
#include "world/CThingQuery.h"

#include <algorithm>
#include <cmath>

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

int CAIGeneral::CheckRequirements(const SRequirements& requirements, CEntity* pEntity, bool bFree, bool)
{
    const bool bSkipCosts = bFree || UnitGenerals::IsFreeBuild();
    if (!bSkipCosts && (GetResource(1) < requirements.m_nWood || GetResource(2) < requirements.m_nStone ||
                        GetResource(3) < requirements.m_nIron))
        return 0;
    for (int32_t nUpgrade : requirements.m_aRequiredUpgrades)
    {
        const bool bHas =
            pEntity != nullptr ? pEntity->HasUpgrade(nUpgrade, false, false) : HasResearched(nUpgrade);
        if (!bHas)
            return 0;
    }
    if (bSkipCosts || requirements.m_aRequiredBuildings.GetSize() == 0)
        return 1;
    std::vector<CEntity*> aUnits;
    GetLivingUnits(aUnits);
    for (int32_t nClass : requirements.m_aRequiredBuildings)
    {
        const bool bHeld = nClass != ucNONE &&
                           std::any_of(aUnits.begin(), aUnits.end(),
                                       [nClass](CEntity* p)
                                       { return p->GetUnitClass() == nClass && p->IsOperational(false); });
        if (!bHeld)
            return 0;
    }
    return 1;
}

void CAIGeneral::SpendResources(int nWood, int nStone, int nIron, float fFactor)
{
    const int anAmounts[RESOURCE_KINDS] = {0, nWood, nStone, nIron};
    for (int nKind = 1; nKind < RESOURCE_KINDS; ++nKind)
    {
        int nAmount = anAmounts[nKind];
        if (fFactor >= 0.0f)
        {
            const float fAmount = float(nAmount) * fFactor;
            const float fWhole = std::floor(fAmount);
            // The draw is taken for every kind, used or not, so a replay draws the same numbers.
            const float fDraw = float(NextRandom()) / 32767.0f;
            nAmount = static_cast<int>(fWhole) + (fDraw < fAmount - fWhole ? 1 : 0);
        }
        TakeResource(nKind, nAmount);
    }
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
