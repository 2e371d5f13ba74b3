// Path following round an L wall: when a path is searched, kept, shortened or dropped, the goals
// that end a walk, the target a new behaviour forgets, the random draw of the re-path interval, and the
// braking point.

#include "movement/CUnit.h"

#include "app/CApp.h"
#include "core/Random.h"
#include "movement/MovementFixtures.h"
#include "net/CNetServer.h"
#include "net/NetMessages.h"
#include "unitai/CAICinematic.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace
{
using namespace MovementFixtures;

// The fixture's L moved 20 along both axes, well inside the navigation map: a leg along x at y = 60
// from x = 36 to 60 and one along y at x = 58.5 from y = 58.5 down to 34.5. The unit starts inside
// the L at (45, 45); the goal at (66, 66) lies beyond both legs.
constexpr float SHIFT = 20.0f;
constexpr float START = 45.0f;
constexpr float BEYOND = 66.0f;
constexpr float WALL_Y = L_WALL_Y + SHIFT;
// A re-path timer past any drawn threshold, and a step that never reaches one from 0.
constexpr float REPATH_NOW = 10.0f;
constexpr float SHORT_STEP = 0.01f;

class PathFollowing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_World.Started());
        // The wall pieces go into the navigation map as the scenery's do.
        for (CEntity* pWall : {m_World.Spawn("TestWall", -1, 22.0f + SHIFT, WALL_Y),
                               m_World.Spawn("TestWall", -1, 34.0f + SHIFT, WALL_Y),
                               m_World.Spawn("TestWall", -1, L_WALL_X + SHIFT, 32.5f + SHIFT, 90.0f),
                               m_World.Spawn("TestWall", -1, L_WALL_X + SHIFT, 20.5f + SHIFT, 90.0f)})
        {
            ASSERT_NE(pWall, nullptr);
            g_pApp->m_pWorld->GetHost()->RegisterInAIMap(pWall, false);
        }
        m_pWorker = m_World.Spawn("Aldor_Worker", 0, START, START);
        ASSERT_NE(m_pWorker, nullptr);
        m_pAI = m_pWorker->GetAICinematic();
        ASSERT_NE(m_pAI, nullptr);
        m_pAI->m_tubBehaviour = tubGO_TO_POINT;
        m_pAI->m_ActionPoint = SNavPoint(BEYOND, BEYOND, 0.0f);
    }
    CUnit& Unit() { return m_pAI->m_Unit; }
    void Step(bool bRepathTime)
    {
        if (bRepathTime)
            Unit().m_fRepathTimer = REPATH_NOW;
        else
            Unit().m_fRepathTimer = 0.0f;
        Unit().FollowPath(SHORT_STEP);
    }
    SPoint2D LastPoint() { return Unit().m_aPath[Unit().m_aPath.GetSize() - 1]; }
    // A path to the action point that the unit is following.
    void FindPathToGoal()
    {
        Step(true);
        ASSERT_GE(Unit().m_aPath.GetSize(), 2);
        ASSERT_GE(Unit().m_nPathIndex, 0);
        ASSERT_LT(Unit().m_nPathIndex, Unit().m_aPath.GetSize() - 1);
    }

    CMovementWorld m_World;
    CEntity* m_pWorker = nullptr;
    CAICinematic* m_pAI = nullptr;
};

TEST_F(PathFollowing, APathRoundTheWallEndsAtTheGoalAndSteersToItsFarthestVisiblePoint)
{
    ASSERT_NO_FATAL_FAILURE(FindPathToGoal());
    EXPECT_NEAR(LastPoint().x, BEYOND, 0.001f);
    EXPECT_NEAR(LastPoint().y, BEYOND, 0.001f);
    const SPoint2D& steer = Unit().m_aPath[Unit().m_nPathIndex];
    EXPECT_NEAR(Unit().m_vTargetPoint.x, steer.x, 0.001f);
    EXPECT_NEAR(Unit().m_vTargetPoint.y, steer.y, 0.001f);
    // The point steered to is in sight.
    EXPECT_EQ(Unit().m_bPathEndBlocked, 0);
    // Between re-path times the unit keeps steering along the same path.
    const int nSize = Unit().m_aPath.GetSize();
    Step(false);
    EXPECT_EQ(Unit().m_aPath.GetSize(), nSize);
}

TEST_F(PathFollowing, AGoalMovedMoreThanTwentyIsPathedAtOnceLessKeepsThePath)
{
    struct SCase
    {
        float m_fMove;
        bool m_bRepath;
    } const aCases[] = {{20.5f, true}, {19.5f, false}};
    for (const SCase& c : aCases)
    {
        m_pAI->m_ActionPoint = SNavPoint(BEYOND, BEYOND, 0.0f);
        Unit().m_aPath.RemoveAll();
        Unit().m_nPathIndex = -1;
        ASSERT_NO_FATAL_FAILURE(FindPathToGoal());
        // Moved along x to a point the wall still hides.
        m_pAI->m_ActionPoint = SNavPoint(BEYOND - c.m_fMove, BEYOND, 0.0f);
        Step(false);
        ASSERT_GT(Unit().m_aPath.GetSize(), 0) << c.m_fMove;
        EXPECT_NEAR(LastPoint().x, c.m_bRepath ? BEYOND - c.m_fMove : BEYOND, 0.001f) << c.m_fMove;
    }
}

TEST_F(PathFollowing, AMobileTargetThatMovesAtAllIsPathedAgain)
{
    CEntity* pTarget = m_World.Spawn("Aldor_Worker", 0, BEYOND, BEYOND);
    ASSERT_NE(pTarget, nullptr);
    Unit().m_pTarget = pTarget;
    ASSERT_NO_FATAL_FAILURE(FindPathToGoal());
    EXPECT_NEAR(LastPoint().x, BEYOND, 0.001f);
    pTarget->GetAICinematic()->m_Unit.m_vPosition.x += 0.01f;
    Step(false);
    EXPECT_NEAR(LastPoint().x, BEYOND + 0.01f, 0.0005f);
}

// A walker that stood by a worker at a door (the worker was its target) and then gets a new walk
// goes round the wall to the walk's point; the worker in plain sight is no goal of the new walk.
TEST_F(PathFollowing, ANewBehaviourForgetsTheTargetOfTheOldOne)
{
    CEntity* pOld = m_World.Spawn("Aldor_Worker", 0, START - 5.0f, START);
    ASSERT_NE(pOld, nullptr);
    Unit().m_pTarget = pOld;
    m_pAI->m_TargetPoint = SNavPoint(BEYOND, BEYOND, 0.0f);
    m_pAI->SetBehaviour(tubGO_TO_POINT);
    EXPECT_EQ(Unit().m_pTarget.Get(), nullptr);
    ASSERT_NO_FATAL_FAILURE(FindPathToGoal());
    EXPECT_NEAR(LastPoint().x, BEYOND, 0.001f);
    EXPECT_NEAR(LastPoint().y, BEYOND, 0.001f);
}

TEST_F(PathFollowing, AFreeStraightPassageToTheGoalDropsThePath)
{
    ASSERT_NO_FATAL_FAILURE(FindPathToGoal());
    m_pAI->m_ActionPoint = SNavPoint(50.0f, 50.0f, 0.0f);
    Step(true);
    EXPECT_EQ(Unit().m_aPath.GetSize(), 0);
    EXPECT_EQ(Unit().m_nPathIndex, -1);
}

TEST_F(PathFollowing, AGoalInsideTheWallEndsTheWalksAndNoOtherBehaviour)
{
    struct SCase
    {
        int m_nBehaviour;
        bool m_bEnds;
    } const aCases[] = {{tubGO_TO_POINT, true},
                        {tubPATROL_TO_POINT, true},
                        {tubRETRIEVE_TO_BASE_POINT, true},
                        {tubAPPROACH_TO_TARGET, false}};
    for (const SCase& c : aCases)
    {
        m_pAI->m_tubBehaviour = c.m_nBehaviour;
        m_pAI->m_ActionPoint = SNavPoint(48.0f, WALL_Y, 0.0f);
        Step(true);
        EXPECT_EQ(m_pAI->m_tubBehaviour, c.m_bEnds ? m_pAI->m_tubDefaultBehaviour : c.m_nBehaviour)
            << c.m_nBehaviour;
        EXPECT_EQ(Unit().m_aPath.GetSize(), 0) << c.m_nBehaviour;
    }
}

TEST_F(PathFollowing, AUnitPressedToTheWallKeepsItsPathAndItsWalk)
{
    m_pAI->m_tubBehaviour = tubPATROL_TO_POINT;
    ASSERT_NO_FATAL_FAILURE(FindPathToGoal());
    const int nSize = Unit().m_aPath.GetSize();
    const SPoint2D last = LastPoint();
    // Pushed against the inside of the y leg (its face at x = 57): no place to stand, so no search
    // can start here, though the goal can be reached from where the unit was and will be again.
    const CVector3 vPressed(56.8f, START, 0.0f);
    m_pWorker->m_vOrigin = vPressed;
    Unit().m_vPosition = vPressed;
    m_pAI->m_vPosition = vPressed;
    ASSERT_FALSE(Unit().IsReachable(SNavPoint(vPressed.x, vPressed.y, 0.0f), false, nullptr));
    // The goal moves on beyond the wall, which asks for a new search at once.
    m_pAI->m_ActionPoint = SNavPoint(BEYOND, START, 0.0f);
    Step(true);
    EXPECT_EQ(m_pAI->m_tubBehaviour, tubPATROL_TO_POINT);
    ASSERT_EQ(Unit().m_aPath.GetSize(), nSize);
    EXPECT_NEAR(LastPoint().x, last.x, 0.001f);
    EXPECT_NEAR(LastPoint().y, last.y, 0.001f);
}

TEST_F(PathFollowing, EveryStepPastTheBackOffTestDrawsOnceAndAClientDrawsNothing)
{
    auto DrawsOf = [&](auto step)
    {
        SetRandomSeed(1234u);
        step();
        const int nAfter = NextRandom();
        SetRandomSeed(1234u);
        for (int n = 0; n < 3; ++n)
            if (NextRandom() == nAfter)
                return n;
        return -1;
    };
    EXPECT_EQ(DrawsOf([&] { Step(false); }), 1);
    EXPECT_EQ(DrawsOf([&] { Step(true); }), 1);
    Unit().m_bBackOff = 1;
    EXPECT_EQ(DrawsOf([&] { Step(true); }), 0);
    Unit().m_bBackOff = 0;
    m_World.m_Game.MakeClient();
    EXPECT_EQ(DrawsOf([&] { Step(true); }), 0);
    m_World.m_Game.MakeSinglePlayer();
}

// On a network host the unit AI hears of every walk the path follower plans or re-plans: a path
// found, a step along it, a path dropped for the straight way. A step that plans nothing says
// nothing. Each report is seen as the heading the clients were last told going out again.
TEST_F(PathFollowing, AHostedUnitsAIHearsOfEveryWalkThePathFollowerPlans)
{
    CNetServer* pServer = m_World.m_Game.MakeHost();
    ASSERT_NE(pServer, nullptr);
    Unit().m_fVelocity = 0.0f;
    struct SCase
    {
        const char* pszCase;
        float fGoal;
        bool bRepathTime;
        bool bReported;
    } const aCases[] = {
        {"a path found round the wall", BEYOND, true, true},
        {"a step along the path", BEYOND, false, true},
        {"the path dropped for the straight way", 50.0f, true, true},
        {"no path and no re-path time", 50.0f, false, false},
    };
    for (const SCase& c : aCases)
    {
        m_pAI->m_ActionPoint = SNavPoint(c.fGoal, c.fGoal, 0.0f);
        // The clients were told another heading: any send step now tells them this one.
        m_pAI->m_AddInfoForClientAI.m_byHeading =
            static_cast<uint8_t>(static_cast<int>(Unit().m_fDirection * 256.0f / 360.0f) + 64);
        pServer->ClearOutbox();
        Step(c.bRepathTime);
        size_t nInfos = 0;
        for (const auto& message : pServer->GetOutbox())
            nInfos += message.m_nType == MSG_SET_ADD_INFO_FOR_CLIENT_AI ? 1 : 0;
        EXPECT_EQ(nInfos, c.bReported ? 1u : 0u) << c.pszCase;
    }
    EXPECT_EQ(Unit().m_aPath.GetSize(), 0);
    m_World.m_Game.MakeSinglePlayer();
}

TEST_F(PathFollowing, TheReachTestGoesRoundTheWallAndRefusesAPlaceInIt)
{
    EXPECT_TRUE(Unit().IsReachable(SNavPoint(BEYOND, BEYOND, 0.0f), false, nullptr));
    EXPECT_TRUE(Unit().IsReachable(SNavPoint(50.0f, 50.0f, 0.0f), false, nullptr));
    EXPECT_FALSE(Unit().IsReachable(SNavPoint(48.0f, WALL_Y, 0.0f), false, nullptr));
    // The unit AI's own test is the controller's.
    EXPECT_FALSE(m_pAI->IsReachable(SNavPoint(48.0f, WALL_Y, 0.0f), false, nullptr));
}

TEST_F(PathFollowing, TheBrakingPointLiesTheStopDistanceAheadOnceComputed)
{
    CUnit& unit = Unit();
    ASSERT_GE(unit.GetGearCount(), 2);
    unit.SetDirection(90.0f);
    unit.m_bBrakingPointValid = 0;
    SPoint2D point;
    unit.GetBrakingPoint(point);
    const float fAhead =
        unit.GetEntitySize() + unit.GetBrakingDistanceFrom(unit.GetGearSpeed(unit.GetGearCount() - 1));
    EXPECT_NEAR(point.x, START, 0.001f);
    EXPECT_NEAR(point.y, START + fAhead, 0.001f);
    // Kept until the step clears the flag.
    unit.SetDirection(0.0f);
    unit.GetBrakingPoint(point);
    EXPECT_NEAR(point.y, START + fAhead, 0.001f);

    // Without gears: the navigation position.
    const int nGears = m_pAI->m_nGearCount;
    m_pAI->m_nGearCount = 0;
    unit.GetBrakingPoint(point);
    m_pAI->m_nGearCount = nGears;
    EXPECT_EQ(point.x, unit.m_vPosition.x);
    EXPECT_EQ(point.y, unit.m_vPosition.y);
}
} // namespace
