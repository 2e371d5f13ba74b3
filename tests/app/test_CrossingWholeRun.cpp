// Whole runs of the sample scene's crossing: workers streaming both ways through the gap in the
// wall west of the start. A game saved while they step and give way is read back and written out
// the same; the game run on after a quick load is the game run on without one; a recording of
// minutes of it plays back to the same world, frame by frame.

#include "AppTestEnvironment.h"
#include "NavigationMapDump.h"
#include "SavedGameBytes.h"
#include "WholeRunFixture.h"
#include "WorldHash.h"

#include "app/AutoLog.h"
#include "core/CStr.h"
#include "core/Random.h"
#include "movement/CUnit.h"
#include "navigation/CAIMap.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "support/ReplayRun.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"
#include "units/SNavPoint.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// The crossing as the scene file lays it out: a line of wall pieces at x = 380 with its one gap
// between y = 515 and 517, a house on either side.
constexpr float WALL_X = 380.0f;
constexpr float GAP_Y = 516.0f;

// How far the crossing's workers have come, counted over the units of the game.
struct SCrossingCensus
{
    int m_nWalkers = 0;   // units with a path or a goal of their own, moving faster than their first gear
    int m_nGivingWay = 0; // units holding a give-way decision or waiting on one
    int m_nWithPath = 0;
};

class CrossingWholeRun : public CWholeRunFixture
{
protected:
    void SetUp() override
    {
        CWholeRunFixture::SetUp();
        m_Settings.SetString("Debug/CreateUnit", "Walker");
    }

    // Workers on both sides of the wall, each sent through the gap to a place on the other side,
    // in two files so that they meet in it.
    void SendWorkers(int nPerSide)
    {
        // The town's general would raise its army's buildings on the crossing's paths; the
        // crossing is about its walkers alone.
        if (CAIRivalManager* pRivals = m_pApp->m_pWorld->m_pAIRivalManager)
            for (int nPlayer = 0; nPlayer < 10; ++nPlayer)
                if (CAIGeneral* pGeneral = pRivals->GetGeneral(nPlayer))
                    pGeneral->GetBuildChief().SetDisableBuild(true);
        for (int i = 0; i < nPerSide; ++i)
        {
            // Rows 9 below the gap up to level with it: the ramp west of the gap lies further north.
            const float fAcross = GAP_Y - 9.0f + 3.0f * static_cast<float>(i % 4);
            const float fBack = 2.5f * static_cast<float>(i / 4);
            Send(CVector3(WALL_X - 7.0f - fBack, fAcross, 0.0f), SNavPoint(WALL_X + 9.0f, fAcross, 0.0f));
            Send(CVector3(WALL_X + 7.0f + fBack, fAcross + 1.0f, 0.0f),
                 SNavPoint(WALL_X - 9.0f, fAcross + 1.0f, 0.0f));
        }
    }

    void Send(const CVector3& vFrom, const SNavPoint& to)
    {
        CEntity* pWorker = SpawnEntityByName("Aldor_Worker", 1, CEntity::OnGround(vFrom), CMatrix3(), false,
                                             false, false, false, false);
        ASSERT_NE(pWorker, nullptr);
        ASSERT_NE(pWorker->GetAICinematic(), nullptr);
        ASSERT_TRUE(pWorker->GetAICinematic()->SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &to, 0, false, 0));
        m_aWorkers.push_back(pWorker->m_dwId);
    }

    SCrossingCensus Census() const
    {
        SCrossingCensus census;
        for (uint32_t dwId : m_aWorkers)
        {
            CEntity* pEntity = dynamic_cast<CEntity*>(m_pApp->m_pThingRegistry->FindEntity(dwId));
            if (pEntity == nullptr || pEntity->GetAICinematic() == nullptr)
                continue;
            const CUnit& unit = pEntity->GetAICinematic()->m_Unit;
            if (unit.GetGearCount() > 0 && unit.m_fVelocity > unit.GetGearSpeed(0))
                ++census.m_nWalkers;
            if (unit.m_aPath.GetSize() > 0)
                ++census.m_nWithPath;
            bool bGaveWay = unit.m_nAvoidState != 0;
            for (const SNearObstacle& obstacle : unit.m_aObstacles)
                bGaveWay = bGaveWay || obstacle.m_bGaveWay != 0;
            census.m_nGivingWay += bGaveWay ? 1 : 0;
        }
        return census;
    }

    // How many of the workers stand on the side of the wall they were sent to.
    int CountAcross() const
    {
        int nAcross = 0;
        for (size_t i = 0; i < m_aWorkers.size(); ++i)
        {
            CEntity* pEntity = dynamic_cast<CEntity*>(m_pApp->m_pThingRegistry->FindEntity(m_aWorkers[i]));
            if (pEntity == nullptr)
                continue;
            const bool bEastbound = i % 2 == 0;
            nAcross += (bEastbound ? pEntity->m_vOrigin.x > WALL_X : pEntity->m_vOrigin.x < WALL_X) ? 1 : 0;
        }
        return nAcross;
    }

    // The scene past its first frames, the camera over the gap (a player watching: the things in
    // view are updated every tick), workers sent, and run on until several of them walk and
    // several give way. False when the crossing never got there.
    bool StartCrossing()
    {
        if (!Start())
            return false;
        Run(5);
        LookDownAt(CVector3(WALL_X, GAP_Y, 0.0f));
        SendWorkers(8);
        for (int i = 0; i < 200; ++i)
        {
            Run(1);
            const SCrossingCensus census = Census();
            if (census.m_nWalkers >= 3 && census.m_nGivingWay >= 3)
                return true;
        }
        return false;
    }

    std::vector<uint32_t> m_aWorkers;
};
} // namespace

// Every record of a unit caught mid-step (speed between gears, a path, a steering point) and
// mid-give-way (near obstacles with their decisions) is read back and written out the same.
TEST_F(CrossingWholeRun, SaveLoadSaveWhileWorkersStepAndGiveWayIsByteIdentical)
{
    ASSERT_TRUE(StartCrossing());
    const SCrossingCensus before = Census();
    EXPECT_GT(before.m_nWithPath, 0);
    const std::string sFirst = m_Saves / "first.sav", sSecond = m_Saves / "second.sav";
    ASSERT_TRUE(Save(sFirst));
    ASSERT_TRUE(Load(sFirst));
    ASSERT_TRUE(Save(sSecond));
    EXPECT_EQ(FirstDifference(ReadSavedBytes(sFirst), ReadSavedBytes(sSecond)), -1);
    const SCrossingCensus after = Census();
    EXPECT_EQ(after.m_nWalkers, before.m_nWalkers);
    EXPECT_EQ(after.m_nGivingWay, before.m_nGivingWay);
    EXPECT_EQ(after.m_nWithPath, before.m_nWithPath);
}

// A quick load puts back all the state the game runs on: the minute after it is the minute after
// the save, frame by frame. The generator's seed is no part of a saved game; it is set back to
// its value at the save, as it stood when the save was made.
// The newborns of the eastern house walk over the ramp, which the scene turned into place and the
// load made turned: its surface must have the same points either way, or their paths part.
// The generals' chiefs give their orders on the same frames (their strategic second runs on from
// the save), and the loaded run places buildings whose radius the running game measured already.
TEST_F(CrossingWholeRun, TheMinuteAfterAQuickLoadIsTheMinuteWithoutOne)
{
    constexpr int MINUTE = 600;
    ASSERT_TRUE(StartCrossing());
    Run(2);
    const std::string sQuick = m_Saves / "quick.sav", sStraight = m_Saves / "straight.sav",
                      sReloaded = m_Saves / "reloaded.sav";
    ASSERT_TRUE(Save(sQuick));
    const uint32_t dwSeed = GetRandomSeed();
    std::vector<uint64_t> aStraight;
    for (int i = 0; i < MINUTE; ++i)
    {
        Run(1);
        aStraight.push_back(HashWorld(*m_pApp));
    }
    ASSERT_TRUE(Save(sStraight));
    const uint32_t dwStraightSeed = GetRandomSeed();
    EXPECT_GT(CountAcross(), 0);

    ASSERT_TRUE(Load(sQuick));
    SetRandomSeed(dwSeed);
    int nFirstDifference = -1;
    for (int i = 0; i < MINUTE; ++i)
    {
        Run(1);
        if (nFirstDifference < 0 && HashWorld(*m_pApp) != aStraight[size_t(i)])
            nFirstDifference = i;
    }
    EXPECT_EQ(nFirstDifference, -1) << "the first frame that differs";
    EXPECT_EQ(GetRandomSeed(), dwStraightSeed);
    ASSERT_TRUE(Save(sReloaded));
    EXPECT_EQ(FirstDifference(ReadSavedBytes(sStraight), ReadSavedBytes(sReloaded)), -1);
}

// A quick load builds the navigation map the running game had: the same nodes, linked the same
// way in the same order. The scene made its buildings upright and then turned them into place, and
// the workers have walked and given way since; the load reads every entity in the saved order.
TEST_F(CrossingWholeRun, AQuickLoadBuildsTheNavigationMapOfTheRunningGame)
{
    ASSERT_TRUE(StartCrossing());
    const std::string sQuick = m_Saves / "quick.sav";
    ASSERT_TRUE(Save(sQuick));
    ASSERT_NE(GetAIMap(), nullptr);
    const uint32_t nRunningNodes = GetAIMap()->GetNodeStore().GetLiveCount();
    const std::vector<std::string> aRunning = DescribeNavigationMap();
    ASSERT_TRUE(Load(sQuick));
    ASSERT_NE(GetAIMap(), nullptr);
    EXPECT_EQ(GetAIMap()->GetNodeStore().GetLiveCount(), nRunningNodes);
    const std::vector<std::string> aLoaded = DescribeNavigationMap();
    ASSERT_EQ(aLoaded.size(), aRunning.size());
    const auto difference = std::mismatch(aRunning.begin(), aRunning.end(), aLoaded.begin());
    EXPECT_TRUE(difference.first == aRunning.end())
        << "running: " << *difference.first << "\nloaded:  " << *difference.second;
}

// Three minutes of the crossing, recorded at a coarse frame time, play back frame-exact: every
// frame's world and seed are the recorded ones and the game saved at the end is the same. Workers
// are sent in waves at the same frames of both runs; the playback's clock runs at another pace,
// and only the recorded frame times count.
TEST_F(CrossingWholeRun, ThreeMinutesOfTheCrossingPlayBackFrameExact)
{
    constexpr int FRAMES = 1800;
    constexpr int WAVE_FRAMES = 200;
    const std::string sLog = m_Saves / "Auto.log";
    m_Settings.SetString("Debug/AutoLog/Logfile", sLog.c_str());
    auto RunSession = [&](int64_t nStep, const std::string& sSave, int& nAcross)
    {
        m_aWorkers.clear();
        EXPECT_TRUE(Start(FormatString("-frames %d", FRAMES).c_str()));
        int nLastWave = -1;
        CReplayRun run;
        run.m_pfnBeforePass = [&](int nFrame)
        {
            // The camera's turn runs a frame of its own, which the lists leave out.
            if (nFrame == 5)
                LookDownAt(CVector3(WALL_X, GAP_Y, 0.0f));
            nFrame = m_pApp->m_nFramesCompleted;
            if (nFrame > 5 && nFrame % WAVE_FRAMES == 6 && nFrame != nLastWave)
            {
                SendWorkers(4);
                nLastWave = nFrame;
            }
        };
        run.m_pfnHash = [&] { return HashWorld(*m_pApp); };
        const std::vector<SReplayFrame> aFrames =
            run.Run(*m_pApp, s_nCounter, 3 * FRAMES, [&](int) { return nStep; });
        nAcross = CountAcross();
        EXPECT_TRUE(Save(sSave));
        m_pApp->Finish();
        return aFrames;
    };

    m_Settings.SetBool("Debug/AutoLog/Record", true);
    int nRecordedAcross = 0, nPlayedAcross = 0;
    const std::vector<SReplayFrame> aRecorded =
        RunSession(FRAME_MICROSECONDS, m_Saves / "recorded.sav", nRecordedAcross);
    // Every frame but the one the camera turns to the gap in.
    ASSERT_GE(aRecorded.size(), size_t(FRAMES - 1));
    EXPECT_GT(nRecordedAcross, 8) << "workers went through the gap";

    NewApp();
    PlayBackFirstSession(m_Settings);
    const std::vector<SReplayFrame> aPlayed =
        RunSession(FRAME_MICROSECONDS / 3, m_Saves / "played.sav", nPlayedAcross);
    EXPECT_EQ(m_pApp->m_pAutoLog->GetDesyncCount(), 0);
    ASSERT_EQ(aPlayed.size(), aRecorded.size());
    EXPECT_EQ(FirstDifferentFrame(aRecorded, aPlayed), -1) << "the first frame that differs";
    EXPECT_EQ(nPlayedAcross, nRecordedAcross);
    EXPECT_EQ(
        FirstDifference(ReadSavedBytes(m_Saves / "recorded.sav"), ReadSavedBytes(m_Saves / "played.sav")),
        -1);
}
