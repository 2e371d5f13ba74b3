// The world's unit, resource and scene commands on the sample area.

#include "WorldTestBed.h"
#include "core/ConsoleTestHost.h"
#include "core/Random.h"
#include "world/WorldScenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace
{

class WorldUnitCommands : public testing::Test, public CConsoleTestBase
{
protected:
    WorldUnitCommands() : m_pBed(std::make_unique<CWorldTestBed>(&Console()))
    {
        Console().Execute("Debug 1");
        m_pBed->LoadSampleArea();
        Host().m_aSpawns.clear(); // the area's scenery: not what the tests count
        Host().m_pRegistry = &m_Registry;
        Host().m_bHasPick = true;
        Host().m_vPick = CVector3(100, 120, 3);
    }
    ~WorldUnitCommands() override { m_pBed.reset(); }
    CTestWorldHost& Host() { return m_pBed->m_Host; }
    // Every type name of every scene, known to the fake unit table.
    void KnowSceneTypes()
    {
        std::set<std::string> names;
        for (const SScene& scene : g_aScenes)
            for (int i = 0; i < scene.GetCount(); ++i)
                names.insert(scene.Get(i).m_pszType);
        Host().m_aTypeNames.assign(names.begin(), names.end());
    }
    int CountSpawns(const char* pszName) const
    {
        int n = 0;
        for (const SSpawnCall& call : m_pBed->m_Host.m_aSpawns)
            n += call.m_strName == pszName ? 1 : 0;
        return n;
    }

    CThingRegistry m_Registry;
    std::unique_ptr<CWorldTestBed> m_pBed;
};

TEST_F(WorldUnitCommands, TheAldorBattleMakesItsKnightsOnTwoSides)
{
    KnowSceneTypes();
    RunLine("SceneAldorBattle");
    ASSERT_EQ(Host().m_aSpawns.size(), 26u);
    int anSides[2] = {0, 0};
    for (const SSpawnCall& call : Host().m_aSpawns)
    {
        EXPECT_EQ(call.m_strName, "Aldor_Knight");
        EXPECT_EQ(call.m_vPosition.z, 3.0f);
        ASSERT_TRUE(call.m_nPlayer == 0 || call.m_nPlayer == 1);
        ++anSides[call.m_nPlayer];
        // Player 1 faces the other way.
        EXPECT_NEAR(call.m_mOrientation.GetRow(0).x, call.m_nPlayer == 0 ? 1.0f : -1.0f, 1e-5f);
        EXPECT_NE(call.m_nId, 0u);
    }
    EXPECT_EQ(anSides[0], 14);
    EXPECT_EQ(anSides[1], 12);
    EXPECT_EQ(Host().m_aSpawns[0].m_vPosition.x, 95.0f); // (-5, -9) from the cursor point
    EXPECT_EQ(Host().m_aSpawns[0].m_vPosition.y, 111.0f);
}

TEST_F(WorldUnitCommands, ScenesSkipUnknownTypesAndNeedAPoint)
{
    Host().m_aTypeNames = {"Aldor_Knight"};
    RunLine("SceneRiderBattle");
    EXPECT_EQ(Host().m_aSpawns.size(), 5u); // no "Rider" in the table
    Host().m_bHasPick = false;
    RunLine("SceneEnemyArmy");
    EXPECT_EQ(Host().m_aSpawns.size(), 5u);
}

TEST_F(WorldUnitCommands, TheTownStandsOnTheGroundAndASecondOneOverlaps)
{
    KnowSceneTypes();
    RunLine("SceneTown");
    ASSERT_EQ(Host().m_aSpawns.size(), 116u);
    EXPECT_EQ(Host().m_nPlacements, 109); // all but the seven workers
    EXPECT_EQ(CountSpawns("KeepWall01"), 17);
    EXPECT_EQ(CountSpawns("Aldor_Worker"), 7);
    RunLine("SceneTown");
    EXPECT_EQ(Host().m_aSpawns.size(), 232u);

    // The layout keeps to the run table: walls face out, towers in, all within the ring.
    const SScene& town = g_aScenes[scTOWN];
    for (int i = 0; i < town.GetCount(); ++i)
    {
        if (!town.IsPlaced(i))
            continue;
        const SSceneElement& e = town.Get(i);
        const float fDistance = std::hypot(e.m_fDx, e.m_fDy);
        EXPECT_LE(fDistance, 83.5f) << i;
        const float fOut = std::atan2(e.m_fDy, e.m_fDx);
        auto angleTo = [](float a, float b) { return std::fabs(std::remainder(a - b, 2.0f * 3.1415927f)); };
        if (std::string(e.m_pszType) == "KeepWall01")
        {
            EXPECT_GE(fDistance, 47.0f) << i;
            EXPECT_LE(angleTo(e.m_fHeading, fOut), 0.7f) << i;
        }
        if (std::string(e.m_pszType) == "KeepWallTower" || std::string(e.m_pszType) == "KeepWall02")
        {
            EXPECT_LE(angleTo(e.m_fHeading, fOut + 3.1415927f), 0.6f) << i;
        }
    }
}

TEST_F(WorldUnitCommands, StupidAndCleverTestUnitsCoverEveryTypeOnce)
{
    Host().m_aTypeNames = {"A", "B", "C", "D"};
    Host().m_aTypeAIs = {"None", "Soldier", "None", "Worker"};
    SetRandomSeed(5);
    RunLine("TestAllStupidUnits");
    RunLine("TestAllCleverUnits 1");
    ASSERT_EQ(Host().m_aSpawns.size(), 4u);
    std::set<std::string> names;
    for (const SSpawnCall& call : Host().m_aSpawns)
    {
        names.insert(call.m_strName);
        const bool bClever = call.m_strName == "B" || call.m_strName == "D";
        EXPECT_EQ(call.m_nPlayer, bClever ? 1 : -1) << call.m_strName;
        EXPECT_GE(call.m_vPosition.x, 20.0f);
        EXPECT_GE(call.m_vPosition.y, 20.0f);
    }
    EXPECT_EQ(names.size(), 4u);

    // With a fixed seed every type comes to the same place each time.
    SetRandomSeed(11);
    RunLine("TestAllUnits");
    SetRandomSeed(11);
    RunLine("TestAllUnits");
    ASSERT_EQ(Host().m_aSpawns.size(), 12u);
    for (size_t i = 4; i < 8; ++i)
    {
        EXPECT_EQ(Host().m_aSpawns[i].m_vPosition.x, Host().m_aSpawns[i + 4].m_vPosition.x);
        EXPECT_EQ(Host().m_aSpawns[i].m_vPosition.y, Host().m_aSpawns[i + 4].m_vPosition.y);
    }
    // The first number drawn gives y.
    SetRandomSeed(11);
    const float r1 = float(NextRandom());
    const float fHeight = m_pBed->m_World.m_pLandscape->m_fHeight;
    EXPECT_FLOAT_EQ(Host().m_aSpawns[4].m_vPosition.y, r1 * (fHeight - 40.0f) / 32768.0f + 20.0f);
}

TEST_F(WorldUnitCommands, ResourceCommands)
{
    Host().m_anStock[1] = 20;
    RunLine("AddWood -50");
    EXPECT_EQ(Host().m_anStock[1], 0);
    RunLine("AddWood 0");
    EXPECT_EQ(Host().m_anStock[1], 0);
    RunLine("AddAllResources 100");
    for (int nKind = 1; nKind <= 3; ++nKind)
    {
        EXPECT_EQ(Host().m_anStock[nKind], 100) << nKind;
        EXPECT_EQ(Host().m_anGathered[nKind], 100) << nKind; // counted as gathered
    }
    RunLine("AddStone -30");
    RunLine("AddIron 5");
    EXPECT_EQ(Host().m_anStock[2], 70);
    EXPECT_EQ(Host().m_anStock[3], 105);
    // The name alone shows the last value and does nothing.
    RunLine("AddIron");
    EXPECT_EQ(Host().m_anStock[3], 105);
}

} // namespace
