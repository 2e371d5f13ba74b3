// The start of the skirmish area as the sample data gives it to the local player's camp (player 0):
// the stock every game type's script gives it pays for a town's first buildings, the camp stands
// clear of creatures with wood, stone and iron sources at hand, and from what the camp holds every
// building of the build panel and every upgrade of the upgrade table can be reached in some order.

#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/CGeneralProxy.h"
#include "support/SharedUnitTestGame.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SRequirements.h"
#include "units/SUnitDescription.h"
#include "units/SUpgradeDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include "core/CTextTree.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr int CAMP = 0;
// The reach of a camp: creatures keep beyond it, and the camp's first sources lie within it.
constexpr float REACH = 60.0f;

// One entry of the area's scenery.
struct SPlaced
{
    std::string sType;
    int nPlayer = -1;
    float fX = 0.0f, fY = 0.0f;
};

std::vector<SPlaced> ReadScenery()
{
    std::vector<SPlaced> aPlaced;
    CTextTree scenery;
    if (!scenery.Load("Data\\Areas\\CastelonSkirmish\\CastelonSkirmish.scen", CTextTree::ttREAD))
        return aPlaced;
    for (int i = 0; i < scenery.GetCount("Scenery"); ++i)
    {
        const CTextTreeNode* pBlock = scenery.GetChild("Scenery", i);
        if (pBlock == nullptr)
            continue;
        aPlaced.push_back(SPlaced{pBlock->GetString("Unit", 0, ""), pBlock->GetInt("Player", 0, -1),
                                  pBlock->GetFloat("X", 0, 0.0f), pBlock->GetFloat("Y", 0, 0.0f)});
    }
    return aPlaced;
}

// The stock a script gives the camp ("SetResources(0, wood, stone, iron)"); -1s when it gives none.
std::array<int, 3> ScriptStock(const char* pszPath)
{
    std::array<int, 3> anStock{-1, -1, -1};
    FILE* pFile = Platform::OpenFile(pszPath, "rb");
    if (pFile == nullptr)
        return anStock;
    std::string sText;
    char acBuffer[4096];
    for (size_t n; (n = std::fread(acBuffer, 1, sizeof(acBuffer), pFile)) > 0;)
        sText.append(acBuffer, n);
    std::fclose(pFile);
    const size_t nAt = sText.find("SetResources(0,");
    if (nAt != std::string::npos)
        std::sscanf(sText.c_str() + nAt, "SetResources(0, %d, %d, %d)", &anStock[0], &anStock[1],
                    &anStock[2]);
    return anStock;
}

// What a worker's order takes for a source of the resource: a production record and the resource
// named.
bool IsSourceOf(const SUnitDescription* pType, int nResource)
{
    return pType != nullptr && pType->m_pCradle != nullptr && pType->m_nResourcesIssue == nResource;
}

class SkirmishStart : public CSharedUnitTestGame
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_pGame->Started());
        m_aPlaced = ReadScenery();
        ASSERT_FALSE(m_aPlaced.empty());
    }
    static const CUnitDescriptionManager& Types() { return *g_GameTables.m_pUnitDescriptions; }
    static int ClassOf(int nType) { return Types().DeriveUnitClassOf(nType, g_GameTables.m_pAIDescriptions); }
    static const SUnitDescription* TypeNamed(const std::string& sName)
    {
        return Types().GetDescription(Types().GetIndexByName(sName.c_str()));
    }
    // Each player's start: its Farm (the house its people come from).
    std::vector<const SPlaced*> Starts() const
    {
        std::vector<const SPlaced*> aStarts;
        for (const SPlaced& placed : m_aPlaced)
            if (placed.nPlayer >= 0 && ClassOf(Types().GetIndexByName(placed.sType.c_str())) == ucFARM)
                aStarts.push_back(&placed);
        return aStarts;
    }

    std::vector<SPlaced> m_aPlaced;
};

float Distance(const SPlaced& a, const SPlaced& b)
{
    return std::hypot(a.fX - b.fX, a.fY - b.fY);
}

// The walk from the camp: what the player holds grows by every building its workers can raise,
// every unit its buildings make and every upgrade its units can research, until nothing is added.
// Costs are met once the resource flows (a source in the area and a place to carry it to) or the
// start stock covers them.
class CTechWalk
{
public:
    CTechWalk(const CUnitDescriptionManager& types, const std::vector<int>& aBuildable,
              std::array<int, 3> anStock)
        : m_Types(types), m_aBuildable(aBuildable), m_anStock(anStock)
    {
    }

    void Own(int nType)
    {
        if (nType >= 0)
            m_aOwned.insert(nType);
    }
    // The area's sources a worker can reach, by type.
    void AddAreaSource(int nType) { m_aAreaSources.insert(nType); }

    void Run(int (*pfnClassOf)(int))
    {
        for (bool bGrew = true; bGrew;)
        {
            const size_t nBefore = m_aOwned.size() + m_aResearched.size();
            std::set<int> aClasses;
            for (int nType : m_aOwned)
                aClasses.insert(pfnClassOf(nType));
            UpdateFlows(aClasses, pfnClassOf);
            if (aClasses.count(ucWORKER) != 0)
                for (int nType : m_aBuildable)
                    if (Meets(m_Types.GetDescription(nType)->m_Requirements, aClasses))
                        Own(nType);
            for (int nType : std::set<int>(m_aOwned))
                Grow(nType, aClasses);
            bGrew = m_aOwned.size() + m_aResearched.size() != nBefore;
        }
    }

    bool Owns(int nType) const { return m_aOwned.count(nType) != 0; }
    bool HasResearched(int nUpgrade) const { return m_aResearched.count(nUpgrade) != 0; }

private:
    void UpdateFlows(const std::set<int>& aClasses, int (*pfnClassOf)(int))
    {
        for (int nKind = rtWOOD; nKind <= rtIRON; ++nKind)
        {
            bool bSource = false;
            for (int nType : m_aAreaSources)
                bSource = bSource || IsSourceOf(m_Types.GetDescription(nType), nKind);
            for (int nType : m_aOwned)
                bSource = bSource || (IsSourceOf(m_Types.GetDescription(nType), nKind) &&
                                      pfnClassOf(nType) == ucIRONMINE);
            const bool bStore =
                aClasses.count(ucFARM) != 0 || aClasses.count(GetStorageClassOfResource(nKind)) != 0;
            m_abFlows[nKind - 1] = bSource && bStore;
        }
    }
    bool Meets(const SRequirements& requirements, const std::set<int>& aClasses) const
    {
        const int anCost[3] = {requirements.m_nWood, requirements.m_nStone, requirements.m_nIron};
        for (int i = 0; i < 3; ++i)
            if (anCost[i] > 0 && !m_abFlows[i] && anCost[i] > m_anStock[i])
                return false;
        for (int i = 0; i < requirements.m_aRequiredUpgrades.GetSize(); ++i)
            if (!HasResearched(requirements.m_aRequiredUpgrades[i]))
                return false;
        for (int i = 0; i < requirements.m_aRequiredBuildings.GetSize(); ++i)
            if (aClasses.count(requirements.m_aRequiredBuildings[i]) == 0)
                return false;
        return true;
    }
    int Index(const CStr& strName) const { return m_Types.GetIndexByName(strName.GetString()); }
    void Grow(int nType, const std::set<int>& aClasses)
    {
        const SUnitDescription& type = *m_Types.GetDescription(nType);
        if (type.m_pCradle != nullptr)
            for (const SProductCount& product : type.m_pCradle->m_aProducts)
                Own(Index(product.m_strType));
        if (type.m_pFactory != nullptr && Meets(type.m_pFactory->m_Requirements, aClasses))
            Own(Index(type.m_pFactory->m_strProduction));
        if (type.m_pChangeProfession != nullptr &&
            Owns(Index(type.m_pChangeProfession->m_strChangeProfession1)) &&
            Meets(type.m_pChangeProfession->m_Cost, aClasses))
            Own(Index(type.m_pChangeProfession->m_strChangeProfession2));
        if (!type.m_ExplosiveLab.m_strNameExplosive.IsEmpty())
            Own(Index(type.m_ExplosiveLab.m_strNameExplosive));
        if (!type.m_LadderLab.m_strNameLadderMoved.IsEmpty())
        {
            Own(Index(type.m_LadderLab.m_strNameLadderMoved));
            Own(Index(type.m_LadderLab.m_strNameLadderBased));
        }
        // The wall tool lays a whole family: its pieces, towers and gates.
        if (type.m_nWall == nType)
            for (int i = 0; i < m_Types.GetCount(); ++i)
                if (m_Types.GetDescription(i)->m_nWall == nType)
                    Own(i);
        Own(type.m_nWallTower);
        Own(type.m_nWallGate);
        const SUpgradeSet* pSet = m_Types.GetUpgradeSet(nType);
        if (pSet == nullptr)
            return;
        for (const SUpgradeButton& button : pSet->m_aButtons)
        {
            if (!Meets(button.m_Requirements, aClasses))
                continue;
            m_aResearched.insert(button.m_nUpgrade);
            for (const SUpgradeResult& result : pSet->m_aResults)
                if (result.m_nUpgrade == button.m_nUpgrade)
                    for (const SUpgradeEffect& effect : result.m_aEffects)
                        if (effect.m_nKind == ueCHANGE_UNIT_TYPE || effect.m_nKind == ueADD_CRADLE_PRODUCT)
                            Own(Index(effect.m_strText));
        }
    }

    const CUnitDescriptionManager& m_Types;
    std::vector<int> m_aBuildable;
    std::array<int, 3> m_anStock;
    std::set<int> m_aOwned, m_aResearched, m_aAreaSources;
    bool m_abFlows[3] = {};
};
} // namespace

// Every game type the camp can be played in gives it the same stock, and that stock alone founds a
// town: a stone quarry, the Masonry it teaches (which the house needs), a house and a lumber mill.
TEST_F(SkirmishStart, EveryGameTypeGivesTheCampAStockThatFoundsATown)
{
    const std::array<int, 3> anStock = ScriptStock("Data\\Scripts\\CastelonSkirmish.dsc");
    for (const char* pszScript :
         {"Data\\Areas\\CastelonSkirmish\\CastelonSkirmish_Multiplayer_Deathmatch.dsc",
          "Data\\Areas\\CastelonSkirmish\\CastelonSkirmish_Multiplayer_Battle.dsc"})
        EXPECT_EQ(ScriptStock(pszScript), anStock) << pszScript;

    int anCost[3] = {};
    auto add = [&anCost](const SRequirements& requirements)
    {
        anCost[0] += requirements.m_nWood;
        anCost[1] += requirements.m_nStone;
        anCost[2] += requirements.m_nIron;
    };
    for (const char* pszType : {"StoneQuarry", "Aldor_House", "LumberMill"})
    {
        const SUnitDescription* pType = TypeNamed(pszType);
        ASSERT_NE(pType, nullptr) << pszType;
        add(pType->m_Requirements);
    }
    const SUpgradeSet* pQuarry = Types().GetUpgradeSet(Types().GetIndexByName("StoneQuarry"));
    ASSERT_NE(pQuarry, nullptr);
    const SUpgradeButton* pMasonry = pQuarry->FindUpgrade(Types().GetUpgradeIndex("Masonry"));
    ASSERT_NE(pMasonry, nullptr);
    add(pMasonry->m_Requirements);
    for (int i = 0; i < 3; ++i)
        EXPECT_LE(anCost[i], anStock[i]) << "resource " << i + 1;
}

// No creature stands within reach of a player's start; the camp has a source of each resource
// within reach, the area's or its own.
TEST_F(SkirmishStart, CreaturesKeepAwayFromTheStartsAndTheCampHasEverySourceAtHand)
{
    const std::vector<const SPlaced*> aStarts = Starts();
    ASSERT_EQ(aStarts.size(), 3u);
    for (const SPlaced& placed : m_aPlaced)
    {
        const SUnitDescription* pType = TypeNamed(placed.sType);
        ASSERT_NE(pType, nullptr) << placed.sType;
        const bool bCreature = SUnitDescription::IsAnimal(pType, g_GameTables.m_pAIDescriptions) ||
                               (placed.nPlayer < 0 && pType->m_strAI != "None");
        if (!bCreature)
            continue;
        for (const SPlaced* pStart : aStarts)
            EXPECT_GE(Distance(placed, *pStart), REACH) << placed.sType << " at " << placed.fX << ", "
                                                        << placed.fY << " by player " << pStart->nPlayer;
    }

    const SPlaced* pCamp = nullptr;
    for (const SPlaced* pStart : aStarts)
        pCamp = pStart->nPlayer == CAMP ? pStart : pCamp;
    ASSERT_NE(pCamp, nullptr);
    for (int nKind = rtWOOD; nKind <= rtIRON; ++nKind)
    {
        int nSources = 0;
        for (const SPlaced& placed : m_aPlaced)
            if ((placed.nPlayer < 0 || placed.nPlayer == CAMP) &&
                IsSourceOf(TypeNamed(placed.sType), nKind) && Distance(placed, *pCamp) <= REACH)
                ++nSources;
        EXPECT_GE(nSources, 1) << "resource " << nKind;
    }
}

// From what the camp holds, with its stock and the area's sources, every building of the build
// panel and every upgrade of the sample upgrade table is reached.
TEST_F(SkirmishStart, FromTheCampEveryBuildingAndUpgradeIsReachable)
{
    CAIRivalManager& rivals = *g_pWorld->m_pAIRivalManager;
    ASSERT_NE(rivals.GetOrCreateGeneral(CAMP, 1), nullptr);
    std::vector<int> aBuildable;
    rivals.GetGeneralProxy().GetBuildingTypes(CAMP, aBuildable);
    ASSERT_FALSE(aBuildable.empty());

    CTechWalk walk(Types(), aBuildable, ScriptStock("Data\\Scripts\\CastelonSkirmish.dsc"));
    for (const SPlaced& placed : m_aPlaced)
    {
        const int nType = Types().GetIndexByName(placed.sType.c_str());
        if (placed.nPlayer == CAMP)
            walk.Own(nType);
        else if (placed.nPlayer < 0)
            walk.AddAreaSource(nType);
    }
    walk.Run(&SkirmishStart::ClassOf);

    for (int nType : aBuildable)
        EXPECT_TRUE(walk.Owns(nType)) << Types().GetDescription(nType)->m_strType.GetString();
    for (int s = 0; s < Types().GetUpgradeSetCount(); ++s)
    {
        const SUpgradeSet& set = *Types().GetUpgradeSetAt(s);
        for (const SUpgradeButton& button : set.m_aButtons)
            EXPECT_TRUE(walk.HasResearched(button.m_nUpgrade))
                << set.m_strName.GetString() << ": " << Types().GetUpgradeName(button.m_nUpgrade);
    }
}
