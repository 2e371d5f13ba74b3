// The area's navigation map in the running game: built when the area loads, the walled yard's
// footprints in it under their thing ids, relinked when a building comes or goes.

#include "AppTestEnvironment.h"

#include "core/CConsole.h"
#include "navigation/CAIMap.h"
#include "navigation/CVectorMap.h"
#include "players/CAIRivalManager.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{
class AppNavigation : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
    }

    CAIMap& AIMap() const { return m_pApp->m_pWorld->m_pAIRivalManager->GetAIMap(); }
    CVectorMap& Map() const { return *AIMap().GetVectorMap(); }

    // The type names of the entities whose footprints the map holds, by owner id.
    std::map<int32_t, std::string> Owners() const
    {
        std::map<int32_t, std::string> owners;
        const CVectorMap& map = Map();
        for (uint32_t dwSlot = map.m_HandicapPool.First(); dwSlot != map.m_HandicapPool.NONE;
             dwSlot = map.m_HandicapPool.Next(dwSlot))
        {
            const int32_t nOwner = map.GetHandicapSlot(dwSlot)->m_nOwnerId;
            if (nOwner == -1)
                continue; // the steep ground (the ridge), which no building owns
            CThing* pThing = m_pApp->m_pThingRegistry->FindEntity(uint32_t(nOwner));
            owners[nOwner] = pThing != nullptr ? static_cast<CEntity*>(pThing)->GetName() : "?";
        }
        return owners;
    }

    // Links of the landscape map whose segment crosses a footprint of the type, open and blocked;
    // with pFrom only the links of those nodes. A building's walkable surface has nodes of its own
    // map, and its exits' links cross its outline on purpose: they are not counted.
    std::pair<int, int> LinksThrough(const char* pszType, const CDynArray<uint32_t>* pFrom = nullptr) const
    {
        const CVectorMap& map = Map();
        const CNodeStore& store = map.GetNodeStore();
        CDynArray<uint32_t> aCorner(4);
        map.GetCellNodes(0, 0, 0, aCorner);
        const uint32_t dwMapId = aCorner.GetSize() > 0 ? store.Get(aCorner[0])->m_dwMap : 0;
        int nOpen = 0, nBlocked = 0;
        for (uint32_t dwSlot = map.m_HandicapPool.First(); dwSlot != map.m_HandicapPool.NONE;
             dwSlot = map.m_HandicapPool.Next(dwSlot))
        {
            const CHandicap& handicap = *map.GetHandicapSlot(dwSlot);
            CThing* pThing = m_pApp->m_pThingRegistry->FindEntity(uint32_t(handicap.m_nOwnerId));
            if (pThing == nullptr || std::string(static_cast<CEntity*>(pThing)->GetName()) != pszType)
                continue;
            for (uint32_t dwNode = store.First(); dwNode != 0; dwNode = store.Next(dwNode))
            {
                if (pFrom != nullptr && std::find(pFrom->begin(), pFrom->end(), dwNode) == pFrom->end())
                    continue;
                const SVectorMapNode& node = *store.Get(dwNode);
                if (node.m_dwMap != dwMapId)
                    continue;
                for (uint16_t i = 0; i < node.m_wLinks; ++i)
                {
                    const SVectorMapNode& target = *store.Get(node.m_pLinks[i].GetTarget());
                    if (SegmentCrossesPolygon(node.m_vPosition, target.m_vPosition, handicap.m_pPoints,
                                              int(handicap.m_dwPoints)))
                        ++(node.m_pLinks[i].IsBlocked() ? nBlocked : nOpen);
                }
            }
        }
        return {nOpen, nBlocked};
    }
    const CHandicap* HandicapOf(const char* pszType) const
    {
        const CVectorMap& map = Map();
        for (uint32_t dwSlot = map.m_HandicapPool.First(); dwSlot != map.m_HandicapPool.NONE;
             dwSlot = map.m_HandicapPool.Next(dwSlot))
        {
            const CHandicap* pHandicap = map.GetHandicapSlot(dwSlot);
            CThing* pThing = m_pApp->m_pThingRegistry->FindEntity(uint32_t(pHandicap->m_nOwnerId));
            if (pThing != nullptr && std::string(static_cast<CEntity*>(pThing)->GetName()) == pszType)
                return pHandicap;
        }
        return nullptr;
    }
};
} // namespace

TEST_F(AppNavigation, TheAreaMapHoldsTheYardWithBlockedLinksThroughTheGateAndNoneAcrossAWall)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(AIMap().GetVectorMap(), nullptr);
    // Cells of 35 over the 1,024 of the sample area, its boundary as the contour.
    EXPECT_EQ(Map().m_dwCol, 29u);
    EXPECT_EQ(Map().m_Contour.m_dwCount, 4u);
    EXPECT_EQ(AIMap().GetBoundary()[0], (SPoint2D{20.0f, 20.0f}));

    std::map<std::string, int> counts;
    for (const auto& [nOwner, strType] : Owners())
        ++counts[strType];
    EXPECT_EQ(counts,
              (std::map<std::string, int>{
                  {"Aldor_House", 3}, {"Barracks", 1}, {"TestGate", 1}, {"TestRamp", 3}, {"TestWall", 17}}));

    // No open link crosses a footprint: the grid's links that were there before the yard are
    // marked blocked where they cross it. The barracks came last: its ring links through the
    // gate blocked, and across a wall not at all.
    for (const char* pszType : {"TestWall", "TestGate", "Barracks"})
        EXPECT_EQ(LinksThrough(pszType).first, 0) << pszType;
    EXPECT_GT(LinksThrough("TestGate").second, 0);
    const CHandicap* pBarracks = HandicapOf("Barracks");
    ASSERT_NE(pBarracks, nullptr);
    EXPECT_GT(pBarracks->m_aNodes.GetSize(), 0);
    EXPECT_EQ(LinksThrough("TestWall", &pBarracks->m_aNodes), std::make_pair(0, 0));
}

TEST_F(AppNavigation, ABuildingEntersTheMapWithItsRingAndLeavesWithIt)
{
    ASSERT_TRUE(Start());
    const uint32_t dwNodes = Map().GetNodeCount();
    const uint32_t dwHandicaps = Map().m_HandicapPool.GetUsed();
    CThing* pThing = SpawnEntityByName("Barracks", 0, CVector3(300.0f, 300.0f, 0.0f), CMatrix3(), false,
                                       false, true, false, false);
    ASSERT_NE(pThing, nullptr);
    CEntity* pBarracks = static_cast<CEntity*>(pThing);
    m_pApp->m_pWorld->GetHost()->RegisterInAIMap(pBarracks, false);
    EXPECT_TRUE(pBarracks->m_dwEntityFlags & efIN_AI_MAP);
    EXPECT_EQ(Map().m_HandicapPool.GetUsed(), dwHandicaps + 1);
    EXPECT_GT(Map().GetNodeCount(), dwNodes);
    // Registered again where it stands: still one footprint.
    m_pApp->m_pWorld->GetHost()->RegisterInAIMap(pBarracks, false);
    EXPECT_EQ(Map().m_HandicapPool.GetUsed(), dwHandicaps + 1);
    EXPECT_EQ(Owners().count(int32_t(pBarracks->m_dwId)), 1u);

    pBarracks->Destroy();
    Frames(1);
    EXPECT_EQ(Map().m_HandicapPool.GetUsed(), dwHandicaps);
    EXPECT_EQ(Map().GetNodeCount(), dwNodes);
}

TEST_F(AppNavigation, DrawVectorMapTakesNoNegativeValue)
{
    ASSERT_TRUE(Start());
    CConsole& console = *m_pApp->m_pConsole;
    ASSERT_TRUE(console.HasEntry("DrawVectorMap"));
    CAIMap::s_fDrawVectorMap = -1.0f;
    console.Execute("Debug 1");
    console.Execute("DrawVectorMap 1");
    EXPECT_EQ(CAIMap::s_fDrawVectorMap, 1.0f);
    console.Execute("DrawVectorMap -3");
    EXPECT_EQ(CAIMap::s_fDrawVectorMap, 1.0f);
    console.Execute("DrawVectorMap 0");
    EXPECT_EQ(CAIMap::s_fDrawVectorMap, 0.0f);
    Frames(2);
    CAIMap::s_fDrawVectorMap = -1.0f;
}

// The map is not saved: a loaded game builds its own, and the loaded buildings' footprints enter it.
TEST_F(AppNavigation, ALoadedGameHasTheFootprintsOfItsBuildings)
{
    ASSERT_TRUE(Start());
    CTempFolder saves;
    const std::string sPath = saves / "yard.sav";
    const auto owners = Owners();
    ASSERT_EQ(owners.size(), 25u);
    // Twenty fixed path queries across the yard, the ridge's pass and the open plain.
    auto queries = [this]()
    {
        std::vector<std::vector<SPoint2D>> answers;
        for (int i = 0; i < 20; ++i)
        {
            const SNavPoint from(100.0f + 31.0f * i, 120.0f + 23.0f * i, 0.0f);
            const SNavPoint to(900.0f - 17.0f * i, 600.0f + 19.0f * (i % 9), 0.0f);
            CDynArray<SPoint2D> path(16);
            const bool bFound = AIMap().FindPath(false, 1.0f + 0.5f * (i % 3), from, to, nullptr, &path);
            answers.emplace_back(path.begin(), path.end());
            answers.back().push_back(SPoint2D{bFound ? 1.0f : 0.0f, 0.0f});
        }
        return answers;
    };
    const auto paths = queries();
    const uint32_t dwHandicaps = Map().m_HandicapPool.GetUsed();
    ASSERT_TRUE(m_pApp->SaveLoadGame(sPath.c_str(), true));
    ASSERT_TRUE(m_pApp->SaveLoadGame(sPath.c_str(), false));
    EXPECT_EQ(Owners(), owners);
    EXPECT_EQ(Map().m_HandicapPool.GetUsed(), dwHandicaps);
    EXPECT_EQ(queries(), paths);
    // Saved again after the load: the same bytes.
    const std::string sAgain = saves / "again.sav";
    ASSERT_TRUE(m_pApp->SaveLoadGame(sAgain.c_str(), true));
    std::ifstream first(sPath, std::ios::binary), second(sAgain, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}),
              std::string(std::istreambuf_iterator<char>(second), {}));
}

// "CreateEntity" puts a building with its footprint where the pointer is.
TEST_F(AppNavigation, ABuildingMadeOnTheGroundEntersTheMap)
{
    ASSERT_TRUE(Start());
    const uint32_t dwHandicaps = Map().m_HandicapPool.GetUsed();
    CThing* pThing = CreateEntityOnGround("Barracks", 0, CVector3(300.0f, 300.0f, 0.0f));
    ASSERT_NE(pThing, nullptr);
    EXPECT_TRUE(static_cast<CEntity*>(pThing)->m_dwEntityFlags & efIN_AI_MAP);
    EXPECT_EQ(Map().m_HandicapPool.GetUsed(), dwHandicaps + 1);
    // A type outside the navigation maps leaves it alone.
    ASSERT_NE(CreateEntityOnGround("Box", 0, CVector3(320.0f, 300.0f, 0.0f)), nullptr);
    EXPECT_EQ(Map().m_HandicapPool.GetUsed(), dwHandicaps + 1);
}
