// What the interface asks of the selection: the panel's figures, the tooltip's addition, the
// names for the production and upgrade panels.

#include "control/CAIInputManager.h"

#include "control/SSelectionInfo.h"
#include "core/CStringTable.h"
#include "core/CoreServices.h"
#include "players/CAIRivalManager.h"
#include "players/CGeneralProxy.h"
#include "units/CAIDescriptionManager.h"
#include "units/CCradle.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "units/SUpgradeDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>
#include <string>

namespace
{
// Resource kinds of "ResourcesIssue" and "ResourcesStorage".
constexpr int RESOURCE_WOOD = 1, RESOURCE_STONE = 2, RESOURCE_IRON = 3;
// The order a unit gets on its target, as far as the tooltip cares.
constexpr int COMMAND_ENTER = 14, COMMAND_CHANGE_PROFESSION = 15, COMMAND_TAKE_EXPLOSIVE = 16,
              COMMAND_TAKE_LADDER = 17;

// May be null, so the callers test it before use.
const CUnitDescriptionManager* UnitTable()
{
    return g_GameTables.m_pUnitDescriptions;
}

// A missing string table or an unknown key gives an empty string, so callers can assign the result
// without a test.
std::u16string Text(const char* pszKey)
{
    const CStringTable* pTable = g_pStringTable;
    const char16_t* pText = pTable != nullptr ? pTable->GetText(pszKey) : nullptr;
    return pText != nullptr ? std::u16string(pText) : std::u16string();
}

// Adds a half and then cuts the fraction: 10.4 gives 10 and 10.5 gives 11. Below zero the cut
// still goes towards zero, so -1.2 becomes -0.7 and then 0, where RoundedAway gives -1.
int Truncated(float f)
{
    return static_cast<int>(f + 0.5f);
}

// Rounds to the nearest integer with halves going away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundedAway(float f)
{
    return static_cast<int>(std::lround(f));
}

// Mobile classes: workers, medics, soldiers, machines and ships; the rest are buildings.
bool IsStaticClass(int nClass)
{
    return CAIInputManager::IsBuildingClass(nClass);
}

// The animal kind stands in the AI description, which is looked up by the name the unit type
// gives. A type whose AI description is not found counts as no animal.
bool IsAnimalType(const SUnitDescription& type)
{
    const CAIDescriptionManager* pAI = g_GameTables.m_pAIDescriptions;
    const SAIDescription* pDescription =
        pAI != nullptr ? pAI->FindDescription(type.m_strAI.GetString()) : nullptr;
    return pDescription != nullptr &&
           (pDescription->m_nAnimalKind == akPREDATOR || pDescription->m_nAnimalKind == akHERBIVORE);
}

// Null while there is no world or no rival manager; callers then leave the resource text out.
CGeneralProxy* Proxy()
{
    CWorld* pWorld = g_pWorld;
    return pWorld != nullptr && pWorld->m_pAIRivalManager != nullptr
               ? &pWorld->m_pAIRivalManager->GetGeneralProxy()
               : nullptr;
}

// A running sum of requirements. bSet tells a cost that was added but is all zeros from no cost at
// all, and it is what decides whether the tooltip shows a cost.
struct SCost
{
    int nWood = 0, nStone = 0, nIron = 0;
    bool bSet = false;
    void Add(const SRequirements& r)
    {
        nWood += r.m_nWood;
        nStone += r.m_nStone;
        nIron += r.m_nIron;
        bSet = true;
    }
};
} // namespace

// Works in three stages: figures common to the whole selection, then details taken from the first
// unit when all share one type, then the stock of a single resource source. The struct is reset
// first, so a field no stage fills keeps its default value.
void CAIInputManager::GetSelectionInfo(SSelectionInfo& info) const
{
    info = SSelectionInfo{};
    // A pointer to the live selection and not a copy: it follows later changes and is valid only
    // as long as this manager.
    info.m_pSelection = &m_Selection;
    if (m_Selection.GetSize() == 0)
        return;

    CEntity* pFirst = m_Selection.GetAt(0);
    info.m_nType = pFirst->m_nType;
    info.m_nHP = Truncated(pFirst->GetHP());
    info.m_nMaxHP = Truncated(pFirst->GetMaxHP());
    // The first unit sets the flag and any later unit that can move clears it, so it stays 1 only
    // if the whole selection is static.
    info.m_bStaticOnly = IsStaticClass(pFirst->GetUnitClass()) || !pFirst->CanMove() ? 1 : 0;
    for (int i = 1; i < m_Selection.GetSize(); ++i)
    {
        const CEntity* pEntity = m_Selection.GetAt(i);
        // A figure that differs between units becomes -1: hit points 80, 80, 60 give -1. Once
        // there it stays, as a later unit either differs and sets it again or leaves it alone.
        if (pEntity->m_nType != info.m_nType)
            info.m_nType = -1;
        if (Truncated(pEntity->GetHP()) != info.m_nHP)
            info.m_nHP = -1;
        if (Truncated(pEntity->GetMaxHP()) != info.m_nMaxHP)
            info.m_nMaxHP = -1;
        if (!IsStaticClass(pEntity->GetUnitClass()) && pEntity->CanMove())
            info.m_bStaticOnly = 0;
    }

    const SUnitDescription* pType = pFirst->GetDescription();
    // From here on the first unit speaks for the group, which holds only because a type of 0 or
    // more means that all units share it.
    if (info.m_nType >= 0 && !pFirst->IsRemoved() && pType != nullptr)
    {
        if (pType->m_nResourcesIssue == RESOURCE_WOOD)
        {
            info.m_sName = Text("UnitNameUniversal_WoodSource");
            info.m_sDescription = Text("UnitDescriptionUniversal_WoodSource");
        }
        else if (pType->m_nResourcesIssue == RESOURCE_STONE)
        {
            info.m_sName = Text("UnitNameUniversal_StoneSource");
            info.m_sDescription = Text("UnitDescriptionUniversal_StoneSource");
        }
        else if (pType->m_bArtifactChest == 0)
        {
            info.m_sName = Text(("UnitName_" + std::string(pType->m_strType.GetString())).c_str());
            info.m_sDescription =
                Text(("UnitDescription_" + std::string(pType->m_strType.GetString())).c_str());
        }
        else
        {
            info.m_sName = Text("UnitNameUniversal_MagicChest");
            info.m_sDescription = Text("UnitDescriptionUniversal_MagicChest");
        }

        // The flag for all resources comes before the single storage kind, so a store that has
        // both is shown as taking everything.
        if (pType->m_bAllStorage != 0)
        {
            info.m_bReceivesWood = info.m_bReceivesStone = info.m_bReceivesIron = 1;
            info.m_sReceivesText = Text("BuildingReceivesAllResources");
        }
        else if (pType->m_nResourcesStorage == RESOURCE_WOOD)
        {
            info.m_bReceivesWood = 1;
            info.m_sReceivesText = Text("BuildingReceivesWood");
        }
        else if (pType->m_nResourcesStorage == RESOURCE_STONE)
        {
            info.m_bReceivesStone = 1;
            info.m_sReceivesText = Text("BuildingReceivesStone");
        }
        else if (pType->m_nResourcesStorage == RESOURCE_IRON)
        {
            info.m_bReceivesIron = 1;
            info.m_sReceivesText = Text("BuildingReceivesIron");
        }

        float fProgress = 0.0f;
        info.m_bProgress = pFirst->GetProgress(fProgress) ? 1 : 0;
        // The figure counts only when GetProgress reports one; otherwise the panel gets 0.
        info.m_fProgress = info.m_bProgress != 0 ? fProgress : 0.0f;
        info.m_bHasWorkPlace = pType->m_bWorkPlacePresent != 0 ? 1 : 0;
        // On the host a unit without AI info shows no worker; a network client skips that test and
        // goes by HasOccupant alone.
        if ((CEntity::IsNetClient() || pFirst->GetAIInfo() != nullptr) && pFirst->HasOccupant())
            info.m_bWorkerPresent = 1;

        const CUnitDescriptionManager* pTable = UnitTable();
        // Only the first product of the type's cradle is looked at. When it is an animal, neither
        // the product nor the queue is filled in.
        if (pFirst->HasCradle() && pType->m_pCradle != nullptr && !pType->m_pCradle->m_aProducts.empty() &&
            pTable != nullptr)
        {
            const int nProduct =
                pTable->GetIndexByName(pType->m_pCradle->m_aProducts.front().m_strType.GetString());
            const SUnitDescription* pProduct = pTable->GetDescription(nProduct);
            if (pProduct != nullptr && !IsAnimalType(*pProduct))
            {
                info.m_nProductType = nProduct;
                info.m_nQueueLength = pFirst->GetProductionQueueLength();
                info.m_nQueueCapacity = pFirst->GetProductionCapacity();
            }
        }
        if (pFirst->HasAI())
        {
            float afFigures[3] = {0.0f, 0.0f, 0.0f};
            pFirst->GetWeaponFigures(afFigures);
            info.m_nAttackFrom = RoundedAway(afFigures[0]);
            info.m_nAttackTo = RoundedAway(afFigures[1]);
            info.m_nAttackAddition = RoundedAway(afFigures[2]);
        }
        // Either a soul or a client health record will do, but the type's own soul is needed as
        // well, since the base armour is read from it.
        if ((pFirst->m_pSoul != nullptr || pFirst->FindClientHealth() != nullptr) &&
            pType->m_pSoul != nullptr)
        {
            info.m_nArmor = Truncated(pType->m_pSoul->m_Armor.m_fArmorAbs);
            if ((pFirst->m_dwEntityFlags & efBUILT) != 0)
            {
                float afArmor[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
                pFirst->GetArmorValues(afArmor);
                // The bonus is the current armour less the type's base: 12 now against a base of
                // 10 gives 2. It is worked out only for finished units; others keep the default.
                info.m_nArmorBonus = Truncated(afArmor[0] - pType->m_pSoul->m_Armor.m_fArmorAbs);
            }
        }
        // A profession change comes before a factory when a type has both, and either one replaces
        // the product type set from the cradle above.
        if (pType->m_pChangeProfession != nullptr)
        {
            const SRequirements& cost = pType->m_pChangeProfession->m_Cost;
            info.m_nCostWood = cost.m_nWood;
            info.m_nCostStone = cost.m_nStone;
            info.m_nCostIron = cost.m_nIron;
            if (pTable != nullptr)
                info.m_nProductType =
                    pTable->GetIndexByName(pType->m_pChangeProfession->m_strChangeProfession2.GetString());
            // A place for changing profession has no worker count to ask for, so it is given as
            // one place, free.
            info.m_nFreeWorkPlaces = info.m_nWorkPlaces = 1;
        }
        else if (pType->m_pFactory != nullptr)
        {
            const SRequirements& cost = pType->m_pFactory->m_Requirements;
            info.m_nCostWood = cost.m_nWood;
            info.m_nCostStone = cost.m_nStone;
            info.m_nCostIron = cost.m_nIron;
            if (pTable != nullptr)
                info.m_nProductType = pTable->GetIndexByName(pType->m_pFactory->m_strProduction.GetString());
            if (pFirst->GetAIInfo() != nullptr && pFirst->IsFactory())
            {
                // A limit of 5 with 3 workers inside leaves 2 free places.
                info.m_nWorkPlaces = pFirst->GetFactoryWorkerLimit();
                info.m_nFreeWorkPlaces = info.m_nWorkPlaces - pFirst->GetFactoryWorkerCount();
            }
        }
        if (const CEntityVector* pPassengers = pFirst->GetPassengerVector())
            for (int i = 0; i < pPassengers->GetSize(); ++i)
                info.m_Passengers.Add(pPassengers->GetAt(i));
        info.m_nHeroKind = pType->m_nHero;
    }

    // Filled only for a selection of one, because the remaining amount belongs to a single source
    // and is not summed over a group.
    if (m_Selection.GetSize() == 1 && pType != nullptr && pType->m_nResourcesIssue != 0)
    {
        info.m_nResourceKind = pType->m_nResourcesIssue;
        // What the source still holds (GetResourceAmount is the kind a worker carries).
        info.m_nResourceAmount = pFirst->m_wResourceQuantity;
        info.m_nResourceCapacity = pType->m_nResourceQuantity;
    }
    // A maximum that rounds to 0 means there is no health to show, so both figures become -1, the
    // same mark as for differing values.
    if (info.m_nMaxHP == 0)
        info.m_nHP = info.m_nMaxHP = -1;
}

// Builds the addition in strOut and returns that same string. While a wall is being placed it is
// the price of the pieces; otherwise each selected unit is asked which command it would get on the
// target, and the costs of those commands are gathered.
const std::u16string& CAIInputManager::GetTooltipText(std::u16string& strOut, CEntity*& pTarget)
{
    strOut.clear();
    CGeneralProxy* pProxy = Proxy();
    const SUnitDescription* pPreviewType =
        m_pBuildingPreview != nullptr ? m_pBuildingPreview->GetDescription() : nullptr;
    if (pPreviewType != nullptr && pPreviewType->m_nWallTower >= 0)
    {
        SCost sum;
        for (int i = 0; i < m_WallPiecePreviews.GetSize(); ++i)
            if (const SUnitDescription* pPiece = m_WallPiecePreviews.GetAt(i)->GetDescription())
                sum.Add(pPiece->m_Requirements);
        // The caller's own pointer is cleared, so the wall price is shown without any target.
        pTarget = nullptr;
        if (pProxy != nullptr)
            pProxy->GetResourcesText(strOut, m_nPlayer, sum.nWood, sum.nStone, sum.nIron, true);
        return strOut;
    }
    if (pTarget == nullptr || m_Selection.GetSize() == 0)
        return strOut;

    const SUnitDescription* pTargetType = pTarget->GetDescription();
    SCost costA, costB;
    int nWorkers = 0, nLimit = 0;
    const CUnitDescriptionManager* pTable = UnitTable();
    for (int i = 0; i < m_Selection.GetSize(); ++i)
    {
        CEntity* pUnit = m_Selection.GetAt(i);
        // A waiting command comes back from here without having been checked against the target,
        // so each case tests the target itself before it reads a cost.
        switch (GetCursorCommand(pUnit, pTarget, nullptr, false))
        {
        case COMMAND_ENTER:
            if (pTarget->IsFactory())
            {
                // Assigned and not added: ten workers over one factory still show its own count
                // and limit once.
                nWorkers = pTarget->GetFactoryWorkerCount();
                nLimit = pTarget->GetFactoryWorkerLimit();
            }
            if (pTargetType != nullptr && pTargetType->m_pFactory != nullptr)
            {
                // The reset keeps the factory's cost from growing with the number of units. The
                // other cases add up per unit: three units that each take a ladder costing 10 wood
                // show 30.
                costA = SCost{};
                costA.Add(pTargetType->m_pFactory->m_Requirements);
            }
            break;
        case COMMAND_CHANGE_PROFESSION:
            if (pTargetType != nullptr && pTargetType->m_pChangeProfession != nullptr && pUnit->HasAI() &&
                pTable != nullptr)
            {
                const SChangeProfessionInfo& change = *pTargetType->m_pChangeProfession;
                // A unit of the first profession would pay for the change; one of the second would
                // change back, and its cost is gathered apart as a return.
                if (pUnit->m_nType == pTable->GetIndexByName(change.m_strChangeProfession1.GetString()))
                    costA.Add(change.m_Cost);
                else if (pUnit->m_nType == pTable->GetIndexByName(change.m_strChangeProfession2.GetString()))
                    costB.Add(change.m_Cost);
            }
            break;
        case COMMAND_TAKE_EXPLOSIVE:
            if (pTarget->GetAIInfo() != nullptr && pTarget->HasExplosiveReady() && pTargetType != nullptr)
                costA.Add(pTargetType->m_ExplosiveLab.m_Product.m_Cost);
            break;
        case COMMAND_TAKE_LADDER:
            if (pTarget->GetAIInfo() != nullptr && pTarget->HasLadderReady() && pTargetType != nullptr)
                costA.Add(pTargetType->m_LadderLab.m_Product.m_Cost);
            break;
        default:
            break;
        }
    }

    if (nWorkers >= 1 || nLimit >= 1)
    {
        const std::u16string strFormat = Text("Tooltip_Addition_Factory");
        strOut += u"  ";
        strOut += FormatWideString(strFormat.c_str(), nWorkers, nLimit);
    }
    // A price to pay hides a return: a selection with units of both professions shows only what
    // the first ones cost.
    if (costA.bSet)
    {
        strOut += u"  ";
        if (pProxy != nullptr)
            pProxy->GetResourcesText(strOut, m_nPlayer, costA.nWood, costA.nStone, costA.nIron, true);
    }
    else if (costB.bSet)
    {
        // A way back returns half the cost, each resource truncated towards zero.
        strOut += u"  ";
        strOut += Text("Tooltip_Addition_ResourcesReturn");
        // The costs are summed before they are halved: two units at 5 wood each give 10 / 2 = 5,
        // not 2 + 2.
        if (pProxy != nullptr)
            pProxy->GetResourcesText(strOut, m_nPlayer, costB.nWood / 2, costB.nStone / 2, costB.nIron / 2,
                                     false);
    }
    return strOut;
}

// Gives the type name of the product chosen in the selected unit's cradle, not the name of the
// unit itself. It stays empty without exactly one unit, a cradle or a known product.
void CAIInputManager::GetSingleSelectionName(std::string& strOut) const
{
    strOut.clear();
    const CUnitDescriptionManager* pTable = UnitTable();
    if (m_Selection.GetSize() != 1 || pTable == nullptr)
        return;
    const CCradle* pCradle = m_Selection.GetAt(0)->GetCradle();
    const SUnitDescription* pProduct =
        pCradle != nullptr ? pTable->GetDescription(pCradle->GetChosenType()) : nullptr;
    if (pProduct != nullptr)
        strOut = pProduct->m_strType.GetString();
}

// Lists the upgrades on the buttons of the unit's type, whether or not they can be started now. An
// upgrade without a name is skipped, so positions in the list need not match the buttons.
void CAIInputManager::GetUpgradeNames(std::vector<std::string>& aOut) const
{
    aOut.clear();
    const CUnitDescriptionManager* pTable = UnitTable();
    if (m_Selection.GetSize() != 1 || pTable == nullptr)
        return;
    const SUpgradeSet* pSet = pTable->GetUpgradeSet(m_Selection.GetAt(0)->m_nType);
    if (pSet == nullptr)
        return;
    for (const SUpgradeButton& button : pSet->m_aButtons)
        if (const char* pszName = pTable->GetUpgradeName(button.m_nUpgrade))
            aOut.emplace_back(pszName);
}

// Unlike GetUpgradeNames, this asks the entity itself what it can start at the moment, and gives
// an empty list for a unit the player may not command.
void CAIInputManager::GetStartableUpgradeNames(std::vector<std::string>& aOut) const
{
    aOut.clear();
    const CUnitDescriptionManager* pTable = UnitTable();
    if (m_Selection.GetSize() != 1 || pTable == nullptr)
        return;
    CEntity* pEntity = m_Selection.GetAt(0);
    if (!IsCommandable(pEntity))
        return;
    CDynArray<int32_t> aUpgrades(10);
    pEntity->GetStartableUpgrades(aUpgrades);
    for (int i = 0; i < aUpgrades.GetSize(); ++i)
        if (const char* pszName = pTable->GetUpgradeName(aUpgrades[i]))
            aOut.emplace_back(pszName);
}
