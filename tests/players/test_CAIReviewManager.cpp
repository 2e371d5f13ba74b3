// The review groups with the sample game's knights: who shares a group, chains merged by the
// rebuild, the review passes and their steps, the rebuild held by a running pass, the nearest
// enemy, and a saved section read back whole or not at all.

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "players/CAIReviewManager.h"
#include "support/UnitTestGame.h"
#include "things/AgentTestHarness.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

class ReviewGroups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_fPower = m_Game.m_pApp->GetAIPower();
    }
    void TearDown() override
    {
        m_Review.Clear();
        m_Game.m_pApp->SetAIPower(m_fPower);
    }

    CEntity* Knight(int nPlayer, float x, float y)
    {
        CEntity* pKnight = m_Game.Spawn("Aldor_Knight", nPlayer, x, y);
        EXPECT_NE(pKnight, nullptr);
        return pKnight;
    }
    // The groups in index order, as their member counts.
    std::vector<int> GroupSizes() const
    {
        std::vector<int> aSizes;
        for (int i = 0; i < m_Review.GetGroupSlots(); ++i)
            if (const SReviewGroup* pGroup = m_Review.GetGroup(i))
                aSizes.push_back(pGroup->vecMembers.GetSize());
        return aSizes;
    }
    // The live group with the lowest index; null when there is none.
    SReviewGroup* FirstGroup()
    {
        for (int i = 0; i < m_Review.GetGroupSlots(); ++i)
            if (SReviewGroup* pGroup = m_Review.GetGroup(i))
                return pGroup;
        return nullptr;
    }
    // Runs updates of dt until the rebuild has run (the timer is set back to its period).
    void RunUntilRebuilt()
    {
        for (int i = 0; i < 100; ++i)
        {
            const float fBefore = m_Review.GetRebuildTimer();
            m_Review.Update(0.5f);
            if (m_Review.GetRebuildTimer() > fBefore)
                return;
        }
        FAIL() << "no rebuild";
    }

    CUnitTestGame m_Game;
    CAIReviewManager m_Review;
    float m_fPower = 0.5f;
};

TEST_F(ReviewGroups, TouchingReachSquaresShareAGroupAndPlayersNeverDo)
{
    CEntity* pFirst = Knight(1, 100.0f, 100.0f);
    ASSERT_NE(pFirst, nullptr);
    const float fReach = CAIReviewManager::GetReach(pFirst);
    ASSERT_GT(fReach, 0.0f);
    // Exactly edge to edge: the closed comparison puts the second knight into the first's group.
    CEntity* pTouching = Knight(1, 100.0f + 2.0f * fReach, 100.0f);
    CEntity* pEnemyOnTop = Knight(2, 100.0f, 100.0f);
    CEntity* pFar = Knight(1, 100.0f + 5.0f * fReach, 100.0f);
    m_Review.AddEntity(pFirst);
    m_Review.AddEntity(pTouching);
    m_Review.AddEntity(pEnemyOnTop);
    m_Review.AddEntity(pFar);
    m_Review.AddEntity(pFirst);
    m_Review.AddEntity(nullptr);
    EXPECT_EQ(m_Review.GetWatchedCount(), 4) << "each once";
    EXPECT_EQ(GroupSizes(), (std::vector<int>{2, 1, 1}));
    const SReviewGroup* pGroup = m_Review.GetGroup(0);
    EXPECT_EQ(pGroup->nPlayer, 1);
    EXPECT_FLOAT_EQ(pGroup->rcArea.left, 100.0f - fReach);
    EXPECT_FLOAT_EQ(pGroup->rcArea.right, 100.0f + 3.0f * fReach);
    EXPECT_FLOAT_EQ(pGroup->rcArea.top, 100.0f + fReach);
    EXPECT_EQ(m_Review.GetGroup(1)->nPlayer, 2);
}

TEST_F(ReviewGroups, TheRebuildMergesAChainThatJoiningOneByOneLeftApart)
{
    CEntity* pA = Knight(1, 100.0f, 100.0f);
    ASSERT_NE(pA, nullptr);
    const float fReach = CAIReviewManager::GetReach(pA);
    // A and C are too far apart to meet; B between them meets both.
    CEntity* pC = Knight(1, 100.0f + 3.0f * fReach, 100.0f);
    CEntity* pB = Knight(1, 100.0f + 1.5f * fReach, 100.0f);
    m_Review.AddEntity(pA);
    m_Review.AddEntity(pC);
    m_Review.AddEntity(pB);
    EXPECT_EQ(GroupSizes(), (std::vector<int>{2, 1})) << "B joins the first group it meets";
    RunUntilRebuilt();
    ASSERT_EQ(GroupSizes(), (std::vector<int>{3}));
    // B, the last to join, met A's group first and then C's: each merge appends the met group.
    const SReviewGroup* pGroup = FirstGroup();
    ASSERT_NE(pGroup, nullptr);
    const CEntityVector& members = pGroup->vecMembers;
    EXPECT_EQ(members.GetAt(0), pB);
    EXPECT_EQ(members.GetAt(1), pA);
    EXPECT_EQ(members.GetAt(2), pC);
}

TEST_F(ReviewGroups, ReviewStepsFollowTheAIPower)
{
    struct SCase
    {
        int nMembers;
        float fPower;
        int nStep;
    };
    for (const SCase& c : {SCase{10, 0.5f, 6}, SCase{10, 1.0f, 10}, SCase{10, 0.05f, 3}, SCase{1, 0.5f, 1},
                           SCase{10, 0.6f, 6}, SCase{10, 0.1f, 3}})
        EXPECT_EQ(CAIReviewManager::StepFor(c.nMembers, c.fPower), c.nStep)
            << c.nMembers << " at " << c.fPower;

    // Ten knights in one group: at power 0.5 a pass takes two updates, at 1.0 one.
    std::vector<CEntity*> apKnights;
    for (int i = 0; i < 10; ++i)
        apKnights.push_back(Knight(1, 200.0f + float(i), 200.0f));
    for (CEntity* pKnight : apKnights)
        m_Review.AddEntity(pKnight);
    for (const float fPower : {0.5f, 1.0f})
    {
        m_Game.m_pApp->SetAIPower(fPower);
        RunUntilRebuilt();
        ASSERT_EQ(GroupSizes(), (std::vector<int>{10}));
        const SReviewGroup* pGroup = FirstGroup();
        EXPECT_EQ(pGroup->nStep, fPower > 0.6f ? 10 : 6);
        // The rebuild's own update stepped once.
        EXPECT_EQ(pGroup->nCursor, fPower > 0.6f ? 0 : 6);
        m_Review.Update(0.01f);
        EXPECT_EQ(pGroup->nCursor, 0) << "the pass is over";
    }
}

TEST_F(ReviewGroups, AGroupInItsPassHoldsTheRebuildBack)
{
    std::vector<CEntity*> apKnights;
    for (int i = 0; i < 10; ++i)
        m_Review.AddEntity(Knight(1, 300.0f + float(i), 300.0f));
    RunUntilRebuilt();
    SReviewGroup* pGroup = FirstGroup();
    ASSERT_NE(pGroup, nullptr);
    pGroup->nStep = 1; // a long pass
    pGroup->nCursor = 1;
    for (int i = 0; i < 5; ++i)
        m_Review.Update(1.0f);
    EXPECT_LT(m_Review.GetRebuildTimer(), 0.0f) << "the timer stays run out";
    EXPECT_EQ(pGroup->nCursor, 6);
    EXPECT_EQ(pGroup->bNew, 0);
    for (int i = 0; i < 4; ++i)
        m_Review.Update(0.01f);
    // The cursor came back to 0 at 10 members; the next update rebuilds.
    EXPECT_EQ(pGroup->nCursor, 0);
    m_Review.Update(0.01f);
    EXPECT_FLOAT_EQ(m_Review.GetRebuildTimer(), CAIReviewManager::REBUILD_PERIOD);
}

TEST_F(ReviewGroups, TheNearestEnemyIsTheNearestUnitOfAnEnemyGroup)
{
    const CVector3 vGate(400.0f, 400.0f, 0.0f);
    EXPECT_EQ(m_Review.NearestEnemyDistanceSquared(1, vGate), CAIReviewManager::NO_ENEMY) << "nobody";
    CEntity* pFriend = Knight(1, 401.0f, 400.0f);
    CEntity* pNear = Knight(2, 430.0f, 400.0f);
    CEntity* pFar = Knight(2, 460.0f, 400.0f);
    m_Review.AddEntity(pFriend);
    m_Review.AddEntity(pFar);
    m_Review.AddEntity(pNear);
    const CVector3 v = pNear->m_vOrigin - vGate;
    EXPECT_FLOAT_EQ(m_Review.NearestEnemyDistanceSquared(1, vGate), v.x * v.x + v.y * v.y + v.z * v.z);
    EXPECT_EQ(m_Review.NearestEnemyDistanceSquared(2, pFar->m_vOrigin) > 0.0f, true);

    pNear->m_dwEntityFlags |= efDEAD;
    pFar->m_dwEntityFlags |= efDEAD;
    m_Review.Update(0.0f);
    EXPECT_EQ(m_Review.NearestEnemyDistanceSquared(1, vGate), CAIReviewManager::NO_ENEMY);
    EXPECT_EQ(m_Review.GetWatchedCount(), 1);
    EXPECT_EQ(GroupSizes(), (std::vector<int>{1})) << "an emptied group goes back to the pool";
    m_Review.AddEntity(pNear);
    EXPECT_EQ(m_Review.GetWatchedCount(), 1) << "the dead do not join again";
}

// A saved section read into a fresh manager, with a damaged group count and cut short.
class ReviewSaves : public ::testing::Test
{
protected:
    std::string Path(const char* pszName) const { return ::testing::TempDir() + pszName; }
    CAgentTestWorld m_World;
};

TEST_F(ReviewSaves, AnEmptySectionLoadsAndAGroupCountBeyondTheBytesLeftLeavesAnEmptyManager)
{
    const std::string strGood = Path("review_good.sav");
    {
        CAIReviewManager review;
        CBinaryFile file(strGood.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(review.SaveLoad(file, true));
    }
    {
        CAIReviewManager review;
        CBinaryFile file(strGood.c_str(), CBinaryFile::OPEN_READ);
        EXPECT_TRUE(review.SaveLoad(file, false));
    }
    // Marker, timer, reserved word, an empty watched list, then a million groups in a few bytes.
    const std::string strBad = Path("review_bad.sav");
    {
        CBinaryFile file(strBad.c_str(), CBinaryFile::OPEN_WRITE);
        CEntityVector empty;
        float fTimer = 0.5f;
        int32_t nReserved = 0;
        ASSERT_TRUE(file.WriteMarker("CAIReviewManager") && file.SaveLoadValue(fTimer, true) &&
                    file.SaveLoadInt(nReserved, true) && empty.SaveLoad(file, true) &&
                    file.WriteInt(1000000) && file.WriteInt(0) && file.WriteMarker("CAIReviewManager"));
    }
    CAIReviewManager review;
    CBinaryFile file(strBad.c_str(), CBinaryFile::OPEN_READ);
    EXPECT_FALSE(review.SaveLoad(file, false));
    EXPECT_EQ(review.GetGroupCount(), 0);
    EXPECT_EQ(review.GetWatchedCount(), 0);
    EXPECT_EQ(review.GetRebuildTimer(), 0.0f);
}

// A group whose pass cursor and step lie near the int range (a damaged save a running game never
// writes) ends its pass instead of running past the range.
TEST_F(ReviewSaves, ACursorNearTheIntRangeEndsThePass)
{
    CEntity* pMember = new CEntity;
    pMember->AddRef();
    pMember->m_nOwner = 1;
    m_World.m_aObjects.push_back(pMember);
    const std::string strPath = Path("review_cursor.sav");
    {
        CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_WRITE);
        CEntityVector empty;
        CEntityVector members;
        members.Add(pMember);
        float fTimer = 0.5f;
        int32_t nReserved = 0;
        uint8_t bNew = 1;
        int32_t nCursor = 2147483600;
        int32_t nStep = 1000;
        SRect2D rcArea{4.0f, -1.0f, -1.0f, 4.0f};
        float fZ = 0.0f;
        int32_t nPlayer = 1;
        ASSERT_TRUE(file.WriteMarker("CAIReviewManager") && file.SaveLoadValue(fTimer, true) &&
                    file.SaveLoadInt(nReserved, true) && empty.SaveLoad(file, true) && file.WriteInt(1) &&
                    file.SaveLoadValue(bNew, true) && file.SaveLoadInt(nCursor, true) &&
                    file.SaveLoadInt(nStep, true) && file.SaveLoadValue(rcArea, true) &&
                    file.SaveLoadValue(fZ, true) && file.SaveLoadValue(fZ, true) &&
                    file.SaveLoadInt(nPlayer, true) && members.SaveLoad(file, true) &&
                    file.WriteMarker("CAIReviewManager"));
    }
    {
        CAIReviewManager review;
        {
            CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_READ);
            ASSERT_TRUE(review.SaveLoad(file, false));
        }
        ASSERT_NE(review.GetGroup(0), nullptr);
        review.Update(0.1f);
        ASSERT_NE(review.GetGroup(0), nullptr);
        EXPECT_EQ(review.GetGroup(0)->nCursor, 0);
    }
    m_World.m_aObjects.clear();
    EXPECT_EQ(pMember->GetRefCount(), 1);
    pMember->Release();
}

} // namespace
