// The world's developer commands on the sample area: camera jumps, harming, the test car and the
// two ray-cast self-tests.

#include "WorldTestBed.h"
#include "core/ConsoleTestHost.h"
#include "core/Random.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace
{

class WorldDebugCommands : public testing::Test, public CConsoleTestBase
{
protected:
    WorldDebugCommands() : m_pBed(std::make_unique<CWorldTestBed>(&Console()))
    {
        Console().Execute("Debug 1");
        m_pBed->LoadSampleArea();
        Host().m_aSpawns.clear(); // the area's scenery: not what the tests count
        Host().m_pRegistry = &m_Registry;
        Host().m_bHasCamera = true;
        Host().m_aTypeNames = {"Aldor_Knight", "Car", "Aldor_Worker", "Aldor_KnightCaptain"};
    }
    ~WorldDebugCommands() override { m_pBed.reset(); }

    CTestWorldHost& Host() { return m_pBed->m_Host; }
    CWorld& World() { return m_pBed->m_World; }
    CThing* Spawn(const char* pszName, const CVector3& vPosition)
    {
        CThing* pThing =
            Host().SpawnEntityByName(pszName, 0, vPosition, CMatrix3(), false, false, false, false, false);
        // The registry is the unit code's to fill; the fake spawns leave it to the test.
        m_Registry.AddEntity(pThing, Host().GetEntityId(pThing));
        return pThing;
    }
    // Some hundred boxes on the sample area, each an entity.
    void Scatter(int nCount)
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> place(10.0f, World().m_pLandscape->m_fWidth - 10.0f);
        for (int i = 0; i < nCount; ++i)
        {
            CVector3 v(place(random), place(random), 0.0f);
            v.z = World().m_pLandscape->GetHeight(v) + 1.0f;
            m_pBed->AddBox("box" + std::to_string(i), v, CVector3(1.0f, 2.0f, 1.0f), cbENTITY);
        }
    }

    CThingRegistry m_Registry;
    std::unique_ptr<CWorldTestBed> m_pBed;
};

TEST_F(WorldDebugCommands, TeleportToUnitStepsThroughTheMatchesInQueryOrder)
{
    CThing* apKnights[3] = {Spawn("Aldor_Knight", CVector3(40, 40, 5)),
                            Spawn("Aldor_Worker", CVector3(50, 40, 5)),
                            Spawn("Aldor_KnightCaptain", CVector3(60, 40, 5))};
    ASSERT_NE(apKnights[2], nullptr);
    std::vector<CVector3> aEyes;
    for (int i = 0; i < 3; ++i)
    {
        const std::string sPrinted = RunLine("TeleportToUnit Aldor_Knight");
        ASSERT_EQ(Host().m_aLooks.size(), size_t(i + 1));
        aEyes.push_back(Host().m_aLooks.back().m_vEye);
        // Says where it went: the match's type, its place among the matches and its position.
        const bool bFirst = aEyes.back().x == 40.0f;
        EXPECT_EQ(sPrinted, FormatString("Over %s, %d of 2, at %s, 40.\n",
                                         bFirst ? "Aldor_Knight" : "Aldor_KnightCaptain", i % 2 + 1,
                                         bFirst ? "40" : "60"))
            << i;
        EXPECT_EQ(Host().m_aLooks.back().m_vTarget.x, aEyes.back().x + 1.0f);
        EXPECT_EQ(Host().m_aLooks.back().m_vTarget.z, aEyes.back().z);
    }
    // Both knights, each 30 above its position; the third call starts again.
    EXPECT_NE(aEyes[0].x, aEyes[1].x);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(aEyes[i].x == 40.0f || aEyes[i].x == 60.0f) << aEyes[i].x;
    EXPECT_EQ(aEyes[2].x, aEyes[0].x);
    EXPECT_FLOAT_EQ(aEyes[0].z, (aEyes[0].x == 40.0f ? apKnights[0] : apKnights[2])->m_vPosition.z + 30.0f);

    EXPECT_EQ(RunLine("TeleportToUnit Rider"), "No \"Rider\" found.\n");
    EXPECT_EQ(Host().m_aLooks.size(), 3u);

    RunLine(("TeleportToUnitID " + std::to_string(Host().GetEntityId(apKnights[1]))).c_str());
    ASSERT_EQ(Host().m_aLooks.size(), 4u);
    EXPECT_EQ(Host().m_aLooks.back().m_vEye.x, 50.0f);
}

TEST_F(WorldDebugCommands, HarmKillsWithZeroAndHealsWithANegativeValue)
{
    CThing* pKnight = Spawn("Aldor_Knight", CVector3(40, 40, 5));
    Host().m_HitPoints[pKnight] = 100.0f;
    Host().m_bHasPick = true;
    Host().m_pPicked = pKnight;
    RunLine("Harm 0");
    EXPECT_LE(Host().m_HitPoints[pKnight], 0.0f); // 100 + 0.3 x 100 dealt
    EXPECT_FLOAT_EQ(Host().m_HitPoints[pKnight], -30.0f);
    Host().m_HitPoints[pKnight] = 20.0f;
    RunLine("Harm -50");
    EXPECT_FLOAT_EQ(Host().m_HitPoints[pKnight], 70.0f);
    RunLine("Harm 15");
    EXPECT_FLOAT_EQ(Host().m_HitPoints[pKnight], 55.0f);
    RunLine("AddExperience 12");
    EXPECT_EQ(Host().m_Experience[pKnight], 12);

    // Nothing under the cursor, or a thing without life: nothing happens.
    Host().m_pPicked = nullptr;
    RunLine("Harm 0");
    EXPECT_FLOAT_EQ(Host().m_HitPoints[pKnight], 55.0f);

    // Held here, so that the destroyed unit can still be looked at.
    AddRefTo(pKnight);
    Host().m_pPicked = pKnight;
    RunLine("Destroy");
    EXPECT_NE(pKnight->m_dwFlags & tfREMOVED, 0u);
    RunLine("Destroy"); // already removed: left alone
    ReleaseRef(pKnight);
}

TEST_F(WorldDebugCommands, CarTwiceMovesTheSameCarAndCarMustDieForgetsIt)
{
    Host().m_bHasPick = true;
    Host().m_vPick = CVector3(30, 30, 2);
    RunLine("Car");
    ASSERT_EQ(Host().m_aSpawns.size(), 1u);
    CThing* pCar = Host().m_aSpawns[0].m_pEntity;
    ASSERT_NE(pCar, nullptr);
    m_Registry.AddEntity(pCar, Host().m_aSpawns[0].m_nId);
    EXPECT_EQ(Host().m_aSpawns[0].m_strName, "Car");
    EXPECT_EQ(Host().m_aSpawns[0].m_vPosition.z, 7.0f); // raised by 5
    EXPECT_NE(std::find(TestEventLog().begin(), TestEventLog().end(), "follow " + Host().NameOf(pCar)),
              TestEventLog().end());

    Host().m_vPick = CVector3(60, 30, 4);
    RunLine("Car");
    EXPECT_EQ(Host().m_aSpawns.size(), 1u);
    EXPECT_EQ(pCar->m_vPosition.x, 60.0f);
    EXPECT_EQ(pCar->m_vPosition.z, 9.0f);
    EXPECT_EQ(TestEventLog().back(), "on ground " + Host().NameOf(pCar));

    AddRefTo(pCar); // held here, so that the destroyed car can still be looked at
    RunLine("CarMustDie");
    EXPECT_NE(pCar->m_dwFlags & tfREMOVED, 0u);
    ReleaseRef(pCar);
    RunLine("Car");
    EXPECT_EQ(Host().m_aSpawns.size(), 2u);

    // Without a point under the cursor nothing happens.
    Host().m_bHasPick = false;
    RunLine("CarMustDie");
    RunLine("Car");
    EXPECT_EQ(Host().m_aSpawns.size(), 2u);
}

TEST_F(WorldDebugCommands, SupertestAgreesAndLeavesTheRandomGeneratorAlone)
{
    Scatter(300);
    // The model test: a box hit stands, moved a little into the box, so that the routines have a
    // refined parameter to agree on.
    Host().m_pfnHitTest = [](CThing*, const CVector3&, const CVector3&, float& t, CVector3&, int&)
    {
        t += 0.0001f;
        return true;
    };
    SetRandomSeed(777);
    const SSupertestResult result = World().RunSupertest();
    EXPECT_EQ(GetRandomSeed(), 777u);
    EXPECT_EQ(result.m_nRays, 28000);
    EXPECT_EQ(result.m_nDisagreements, 0);
    EXPECT_GT(result.m_nHits, 0);

    const std::string strLine = RunLine("Supertest");
    EXPECT_EQ(strLine.rfind("Intersected ", 0), 0u) << strLine;
    EXPECT_NE(strLine.find(" of 28000; total T "), std::string::npos) << strLine;
    EXPECT_EQ(strLine.find("failed"), std::string::npos) << strLine;
}

TEST_F(WorldDebugCommands, BenchIntersectionGivesTheSameCountEveryRun)
{
    Scatter(300);
    SetRandomSeed(99);
    const SSupertestResult first = World().RunBenchIntersection(0, 200000);
    const SSupertestResult second = World().RunBenchIntersection(0, 200000);
    const SSupertestResult other = World().RunBenchIntersection(1, 200000);
    EXPECT_EQ(GetRandomSeed(), 99u);
    EXPECT_GT(first.m_nHits, 0);
    EXPECT_EQ(first.m_nHits, second.m_nHits);
    EXPECT_EQ(first.m_dTotal, second.m_dTotal);
    // The two routines answer the same rays alike.
    EXPECT_EQ(first.m_nHits, other.m_nHits);
}

TEST_F(WorldDebugCommands, BucketFrameSetsTheSchedulerStep)
{
    RunLine("BucketFrame 0.05");
    EXPECT_FLOAT_EQ(World().m_pUpdateManager->GetStep(), 0.05f);
}

TEST_F(WorldDebugCommands, TeleportAndTeleportToTown)
{
    Host().m_bHasPick = true;
    Host().m_vPick = CVector3(30, 40, 2);
    RunLine("Teleport");
    ASSERT_EQ(Host().m_aLooks.size(), 1u);
    EXPECT_EQ(Host().m_aLooks[0].m_vEye.z, 32.0f);
    EXPECT_EQ(Host().m_aLooks[0].m_vTarget.x, 31.0f);

    Host().m_bHasArea = true;
    Host().m_afTownPlace[0] = 100.0f;
    Host().m_afTownPlace[1] = 80.0f;
    Host().m_View = MakeView(CVector3(0, 0, 50), 90.0f, -30.0f, 1000.0f); // looking along +y
    RunLine("TeleportToTown");
    ASSERT_EQ(Host().m_aLooks.size(), 2u);
    const CVector3 vEye = Host().m_aLooks[1].m_vEye;
    EXPECT_NEAR(vEye.x, 100.0f, 1e-3f);
    EXPECT_NEAR(vEye.y, -70.0f, 1e-3f);
    EXPECT_FLOAT_EQ(vEye.z, World().m_pLandscape->GetHeight(vEye) + 30.0f);
    EXPECT_FLOAT_EQ(Host().m_aLooks[1].m_vTarget.z,
                    World().m_pLandscape->GetHeight(CVector3(100.0f, 80.0f, 0.0f)) + 10.0f);
}

} // namespace
