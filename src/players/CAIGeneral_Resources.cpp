#include "core/Random.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "units/UnitGenerals.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>

namespace
{
// The amounts of a cost triple as they are stored (signed) read as the unsigned numbers they mean.
struct SCost
{
    uint32_t m_anAmount[3];
};

SCost CostOf(int nWood, int nStone, int nIron)
{
    return SCost{{static_cast<uint32_t>(nWood), static_cast<uint32_t>(nStone), static_cast<uint32_t>(nIron)}};
}

// a times f in single precision; a fraction rounds up when the draw falls below it (taken in
// 32767ths). One draw per call. A product past the largest stock saturates there.
uint32_t RoundAtRandom(uint32_t nAmount, float fFactor)
{
    const float fProduct = float(nAmount) * fFactor;
    const float fWhole = std::floor(fProduct);
    const float fThreshold = std::floor((fProduct - fWhole) * 32767.0f);
    const bool bUp = float(NextRandom()) < fThreshold;
    if (!(fWhole < float(CAIProvider::MAX_STOCK)))
        return CAIProvider::MAX_STOCK;
    return static_cast<uint32_t>(fWhole) + (bUp ? 1u : 0u);
}

// Each amount rounded at random (one draw per kind, in the order wood, stone, iron), or as it is
// for a negative factor.
SCost Scale(const SCost& cost, float fFactor)
{
    if (!(fFactor >= 0.0f))
        return cost;
    SCost scaled{};
    for (int i = 0; i < 3; ++i)
        scaled.m_anAmount[i] = RoundAtRandom(cost.m_anAmount[i], fFactor);
    return scaled;
}

float Quotient(float fNumerator, float fDivisor)
{
    return fDivisor > 0.0f ? fNumerator / fDivisor : 0.0f;
}

bool IsHumanPlayer(int nPlayer)
{
    const CWorld* pWorld = g_pWorld;
    return pWorld != nullptr && pWorld->m_pAIRivalManager != nullptr &&
           pWorld->m_pAIRivalManager->IsHumanPlayer(nPlayer);
}
} // namespace

CAIProvider* CAIGeneral::GetProvider(int nResource)
{
    switch (nResource)
    {
    case 1:
        return &m_WoodChief;
    case 2:
        return &m_StoneChief;
    case 3:
        return &m_IronChief;
    default:
        return nullptr;
    }
}

const CAIProvider* CAIGeneral::GetProvider(int nResource) const
{
    return const_cast<CAIGeneral*>(this)->GetProvider(nResource);
}

int CAIGeneral::GetResource(int nKind) const
{
    // The stock never passes MAX_STOCK, so it reads as a positive int.
    const CAIProvider* pChief = GetProvider(nKind);
    return pChief != nullptr ? static_cast<int>(pChief->GetStock()) : 0;
}

void CAIGeneral::GetResources(int& nWood, int& nStone, int& nIron) const
{
    nWood = GetResource(1);
    nStone = GetResource(2);
    nIron = GetResource(3);
}

void CAIGeneral::SetResources(int nWood, int nStone, int nIron)
{
    m_WoodChief.SetStock(static_cast<uint32_t>(std::max(0, nWood)));
    m_StoneChief.SetStock(static_cast<uint32_t>(std::max(0, nStone)));
    m_IronChief.SetStock(static_cast<uint32_t>(std::max(0, nIron)));
}

void CAIGeneral::AddResource(int nKind, int nAmount, bool bGathered)
{
    CAIProvider* pChief = GetProvider(nKind);
    if (pChief == nullptr || nAmount <= 0)
        return;
    // Half again for gatherers while a storage of the kind stands (in any state).
    const SClassEntities* pStorages = FindClassRecord(GetStorageClassOfResource(nKind));
    const bool bBonus = bGathered && pStorages != nullptr && pStorages->m_vecEntities.GetSize() > 0;
    const float fAmount = float(nAmount) * (bBonus ? 1.5f : 1.0f);
    const uint32_t nAdded =
        fAmount < float(CAIProvider::MAX_STOCK) ? static_cast<uint32_t>(fAmount) : CAIProvider::MAX_STOCK;
    if (bGathered)
    {
        int32_t* pGathered = m_Statistics.GatheredOf(nKind);
        *pGathered = static_cast<int32_t>(
            std::min<int64_t>(int64_t(*pGathered) + int64_t(nAdded), int64_t(CAIProvider::MAX_STOCK)));
    }
    pChief->AddResource(nAdded);
}

void CAIGeneral::TakeResource(int nKind, int nAmount)
{
    if (CAIProvider* pChief = GetProvider(nKind); pChief != nullptr && nAmount > 0)
        pChief->TakeResource(static_cast<uint32_t>(nAmount));
}

void CAIGeneral::SpendResources(int nWood, int nStone, int nIron, float fFactor)
{
    const SCost cost = Scale(CostOf(nWood, nStone, nIron), fFactor);
    for (int i = 0; i < 3; ++i)
        if (cost.m_anAmount[i] != 0)
            GetProvider(i + 1)->TakeResource(cost.m_anAmount[i]);
}

void CAIGeneral::AddResources(int nWood, int nStone, int nIron, float fFactor)
{
    const int anCost[3] = {nWood, nStone, nIron};
    const SCost cost = Scale(CostOf(nWood, nStone, nIron), fFactor);
    // A negative cost read unsigned would refund billions once scaled: it gives nothing back.
    for (int i = 0; i < 3; ++i)
        if (anCost[i] > 0 && static_cast<int32_t>(cost.m_anAmount[i]) > 0)
            AddResource(i + 1, static_cast<int32_t>(cost.m_anAmount[i]), false);
}

void CAIGeneral::PayForEntity(CEntity* pEntity, float fFactor)
{
    const SUnitDescription* pType = pEntity != nullptr ? pEntity->GetDescription() : nullptr;
    if (pType == nullptr || !IsHumanPlayer(m_nPlayer))
        return;
    const SRequirements& cost = pType->m_Requirements;
    SpendResources(cost.m_nWood, cost.m_nStone, cost.m_nIron, fFactor);
}

float CAIGeneral::RefundFactor(const CEntity* pBuilding)
{
    if ((pBuilding->m_dwEntityFlags & efHIDDEN) != 0)
        return 1.0f;
    const SUnitDescription* pType = pBuilding->GetDescription();
    const float fBricks = pType != nullptr ? pType->m_fBricksToBuild : 0.0f;
    const float fFactor = ((Quotient(pBuilding->GetHP(), pBuilding->GetMaxHP()) + 1.0f) -
                           Quotient(pBuilding->GetBricksBuilt(), fBricks)) *
                          0.5f;
    // Also catches a NaN from damaged hit points: it gives nothing back.
    return fFactor > 0.0f ? std::min(fFactor, 1.0f) : 0.0f;
}

void CAIGeneral::ReturnResourcesFromBuilding(CEntity* pBuilding)
{
    if (pBuilding == nullptr || pBuilding->IsRemoved() || (pBuilding->m_dwEntityFlags & efDEAD) != 0 ||
        pBuilding->GetCommandingOwner() != m_nPlayer || pBuilding->GetDescription() == nullptr ||
        !IsHumanPlayer(m_nPlayer))
        return;
    const SRequirements& cost = pBuilding->GetDescription()->m_Requirements;
    AddResources(cost.m_nWood, cost.m_nStone, cost.m_nIron, RefundFactor(pBuilding));
}

bool CAIGeneral::HasResourcesFor(const CEntity* pEntity) const
{
    if (UnitGenerals::IsFreeBuild())
        return true;
    const SUnitDescription* pType = pEntity != nullptr ? pEntity->GetDescription() : nullptr;
    if (pType == nullptr)
        return true;
    const SRequirements& cost = pType->m_Requirements;
    const int anCost[3] = {cost.m_nWood, cost.m_nStone, cost.m_nIron};
    for (int i = 0; i < 3; ++i)
        if (anCost[i] != 0 && GetResource(i + 1) == 0)
            return false;
    return true;
}

void CAIGeneral::SetDisableProvider(bool bDisabled, int nResource)
{
    if (CAIProvider* pChief = GetProvider(nResource))
        pChief->SetDisabled(bDisabled);
}

void CAIGeneral::AddMilitaryCustom(const char* pszClass, int nCount, int nGroup)
{
    // Unknown names give 37, which the chief refuses like every class it cannot order.
    const int nClass = pszClass != nullptr ? GetUnitClassByName(pszClass) : ucNONE;
    if (CAIDefender::IsCustomClass(nClass))
        m_DefendChief.AddMilitaryCustom(nClass, nCount, nGroup);
}
