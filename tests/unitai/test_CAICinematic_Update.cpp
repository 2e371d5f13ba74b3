// The unit AI's update: the sub-step count by speed and AI power, the purge of orders on a dead
// target, the purge of the listed friends and enemies after a change of life (and the checking builds'
// abort when a change went unnoted), the scan countdowns, the
// balloon climbing to its altitude (and one without a top speed holding its height), the host resending a
// standing unit's state when it changed, and the record's head that the update fetches ahead.

#include "unitai/CAICinematic.h"

#include "app/CApp.h"
#include "core/Random.h"
#include "movement/MovementFixtures.h"
#include "movement/SNearObstacle.h"
#include "navigation/CAIMap.h"
#include "net/CNetServer.h"
#include "net/NetMessages.h"
#include "players/AIStatistics.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "things/CAgent.h"
#include "things/CRefCounted.h"
#include "units/BehaviourCodes.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/CSoul.h"
#include "units/CUnitDescriptionManager.h"
#include "units/LifeChanges.h"
#include "units/SNavPoint.h"
#include "units/SUnitDescription.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

using namespace MovementFixtures;

namespace
{
size_t CountMessages(const CNetServer& server, int32_t nType)
{
    size_t nCount = 0;
    for (const auto& message : server.GetOutbox())
        nCount += message.m_nType == nType ? 1 : 0;
    return nCount;
}

class UnitUpdate : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_World.Started()); }
    void TearDown() override
    {
        if (m_World.Started())
            g_pApp->SetAIPower(0.5f);
    }

    // The sub-steps of one update at the speed over dt, counted by the statistics.
    int64_t SubSteps(CEntity& unit, float fSpeed, float fDt)
    {
        CAICinematic& ai = *unit.GetAICinematic();
        ai.m_Unit.m_fVelocity = fSpeed;
        const int64_t nBefore = AIStatistics::GetUpdateSteps();
        CVector3 vPosition = unit.m_vOrigin;
        ai.Update(&vPosition, nullptr, nullptr, nullptr, fDt);
        return AIStatistics::GetUpdateSteps() - nBefore;
    }

    CMovementWorld m_World;
};

TEST_F(UnitUpdate, SubStepsGrowWithTheWayCoveredUpToTen)
{
    CEntity* pKnight = m_World.Spawn("Aldor_Knight", 0, 20.0f, 20.0f);
    ASSERT_TRUE(pKnight != nullptr && pKnight->GetAICinematic() != nullptr);
    struct SCase
    {
        float fPower, fSpeed, fDt;
        int64_t nSteps;
    };
    const SCase aCases[] = {
        {0.5f, 0.0f, 0.1f, 1},   // standing
        {0.5f, 20.0f, 0.1f, 10}, // trunc(20) limited to 9, plus 1
        {0.5f, 4.5f, 0.05f, 3},  // trunc(2.25) + 1
        {0.5f, 90.0f, 1.0f, 10}, // far beyond: still ten
        {0.05f, 20.0f, 0.1f, 1}, // low AI power: one for every unit
    };
    for (const SCase& c : aCases)
    {
        g_pApp->SetAIPower(c.fPower);
        EXPECT_EQ(SubSteps(*pKnight, c.fSpeed, c.fDt), c.nSteps) << c.fSpeed << " at power " << c.fPower;
    }
}

TEST_F(UnitUpdate, TheUpdatePeriodGoesByAIPowerAndIsATenthAmongOthers)
{
    CEntity* pKnight = m_World.Spawn("Aldor_Knight", 0, 20.0f, 20.0f);
    CEntity* pOther = m_World.Spawn("Aldor_Knight", 0, 22.0f, 20.0f);
    ASSERT_TRUE(pKnight != nullptr && pKnight->GetAICinematic() != nullptr && pOther != nullptr);
    CAICinematic& ai = *pKnight->GetAICinematic();
    struct SCase
    {
        float fPower;
        int nRow;
    };
    // The bounds belong to the slower row.
    for (const SCase& c : {SCase{1.0f, prTENTH}, SCase{0.8f, prFIFTH}, SCase{0.5f, prFIFTH},
                           SCase{0.31f, prFIFTH}, SCase{0.3f, prHALF}, SCase{0.0f, prHALF}})
    {
        g_pApp->SetAIPower(c.fPower);
        EXPECT_EQ(ai.GetUpdatePeriod(), c.nRow) << c.fPower;
        EXPECT_EQ(pKnight->GetUpdatePeriod(), c.nRow) << c.fPower;
    }
    // A unit with near obstacles or in a selection group steps every tenth at any power.
    g_pApp->SetAIPower(0.0f);
    SNearObstacle record;
    record.m_pEntity = pOther;
    AddRefTo(pOther);
    ai.m_Unit.m_aObstacles.Add(record);
    EXPECT_EQ(ai.GetUpdatePeriod(), prTENTH);
    ai.m_Unit.ReleaseObstacles();
    pKnight->m_nSelectionGroup = 2;
    EXPECT_EQ(ai.GetUpdatePeriod(), prTENTH);
    pKnight->m_nSelectionGroup = 0;
}

TEST_F(UnitUpdate, AnOrderOnADeadTargetLeavesTheQueueInTheNextSubStep)
{
    CEntity* pKnight = m_World.Spawn("Aldor_Knight", 0, 20.0f, 20.0f);
    CEntity* pFoe = m_World.Spawn("Aldor_Knight", 1, 30.0f, 20.0f);
    ASSERT_TRUE(pKnight != nullptr && pFoe != nullptr);
    CAICinematic& ai = *pKnight->GetAICinematic();
    const SNavPoint place(25.0f, 30.0f, 0.0f);
    ASSERT_TRUE(ai.SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &place, 0, false, 0));
    SAIOrder order;
    order.m_tub = tubKILL_HIM;
    order.m_pEntity = pFoe;
    AddRefTo(pFoe);
    ai.m_aBehaviorPhase.Append(order);
    ASSERT_TRUE(ai.HasOrderOnEntity(pFoe));

    pFoe->m_dwEntityFlags |= efDEAD;
    CVector3 vPosition = pKnight->m_vOrigin;
    ai.Update(&vPosition, nullptr, nullptr, nullptr, 0.05f);
    EXPECT_FALSE(ai.HasOrderOnEntity(pFoe));
    EXPECT_EQ(ai.GetBehaviour(), tubPATROL_TO_POINT) << "the running order stays";
    pFoe->m_dwEntityFlags &= ~efDEAD;
}

// The purge checks the wounded friends again only after some entity's life changed since it found
// them all damaged: every way a friend can stop counting as damaged must be seen by the next
// purge, and one that leaves it damaged must keep it.
TEST_F(UnitUpdate, TheWoundedFriendsPurgeSeesEveryWayAFriendStopsBeingDamaged)
{
    SUnitDescription& type =
        const_cast<SUnitDescription&>(*g_pApp->m_pUnitDescriptions->FindDescription("Aldor_Knight"));
    ASSERT_NE(type.m_pSoul, nullptr);
    const float fTypeMax = type.m_pSoul->m_fMaxHP;
    struct SCase
    {
        const char* pszWhat;
        void (*pfnEvent)(CEntity& wounded);
        bool bKept;
    };
    const SCase aCases[] = {
        {"healed a little", [](CEntity& e) { e.m_pSoul->Heal(1.0f, false); }, true},
        {"hit again", [](CEntity& e) { e.m_pSoul->Damage(nullptr, 5.0f, false); }, true},
        {"healed to the maximum", [](CEntity& e) { e.m_pSoul->Heal(1000.0f, false); }, false},
        {"regenerated to the maximum",
         [](CEntity& e)
         {
             e.m_pSoul->m_fRegeneration = 1000.0f;
             e.m_pSoul->Update(1.0f, true);
         },
         false},
        {"hit by a negative amount up to the maximum",
         [](CEntity& e) { e.m_pSoul->Damage(nullptr, -50.0f, false); }, false},
        {"set to the maximum", [](CEntity& e) { e.m_pSoul->SetHP(e.m_pSoul->m_fMaxHP); }, false},
        {"given a fresh soul", [](CEntity& e) { e.CreateSoul(); }, false},
        {"dead", [](CEntity& e) { e.m_pSoul->Die(false); }, false},
        {"hit to death", [](CEntity& e) { e.m_pSoul->Damage(nullptr, 130.0f, false); }, false},
        {"gone from the world", [](CEntity& e) { e.Destroy(); }, false},
        {"a foundation", [](CEntity& e) { e.MakeFoundation(); }, false},
        // The knight's type bonus is made negative below: level 3 takes 60 off the maximum.
        {"at a level whose bonus lowers the maximum",
         [](CEntity& e) { e.GetAICinematic()->SetExperienceAndLevel(0, 3); }, false},
    };
    int nCase = 0;
    for (const SCase& c : aCases)
    {
        const float y = 20.0f + 6.0f * static_cast<float>(nCase++);
        CEntity* pUnit = m_World.Spawn("Aldor_Knight", 0, 20.0f, y);
        CEntity* pWounded = m_World.Spawn("Aldor_Knight", 0, 24.0f, y);
        ASSERT_TRUE(pUnit != nullptr && pWounded != nullptr && pWounded->m_pSoul != nullptr) << c.pszWhat;
        type.m_pSoul->m_fMaxHP = -fTypeMax;
        pWounded->m_pSoul->m_fHP = pWounded->m_pSoul->m_fMaxHP - 20.0f;
        ASSERT_TRUE(pWounded->IsDamaged()) << c.pszWhat;
        CAICinematic& ai = *pUnit->GetAICinematic();
        ai.m_aWoundedFriends.RemoveAll();
        ai.m_nWoundedCheckedAt = 0;
        ai.m_aWoundedFriends.Add(pWounded);
        // The first purge checks the new list, the second finds nothing changed.
        ai.PurgeReferences();
        ai.PurgeReferences();
        ASSERT_EQ(ai.m_aWoundedFriends.GetSize(), 1) << c.pszWhat;
        c.pfnEvent(*pWounded);
        EXPECT_EQ(!pWounded->IsRemoved() && pWounded->IsDamaged(), c.bKept) << c.pszWhat;
        ai.PurgeReferences();
        EXPECT_EQ(ai.m_aWoundedFriends.GetSize(), c.bKept ? 1 : 0) << c.pszWhat;
        ai.m_aWoundedFriends.RemoveAll();
        type.m_pSoul->m_fMaxHP = fTypeMax;
    }
}

// The enemies, threats and idle friends the scans listed are looked at again only after some entity
// died or left: each way out of life must be seen by the next purge, and a hit that leaves the
// entity standing must keep it.
TEST_F(UnitUpdate, TheScannedListsPurgeSeesEveryWayOutOfLife)
{
    struct SCase
    {
        const char* pszWhat;
        void (*pfnEvent)(CEntity& listed);
        bool bKept;
    };
    const SCase aCases[] = {
        {"hit", [](CEntity& e) { e.m_pSoul->Damage(nullptr, 5.0f, false); }, true},
        {"dead", [](CEntity& e) { e.m_pSoul->Die(false); }, false},
        {"hit to death", [](CEntity& e) { e.m_pSoul->Damage(nullptr, 130.0f, false); }, false},
        {"gone from the world", [](CEntity& e) { e.Destroy(); }, false},
    };
    int nCase = 0;
    for (const SCase& c : aCases)
    {
        const float y = 20.0f + 6.0f * static_cast<float>(nCase++);
        CEntity* pUnit = m_World.Spawn("Aldor_Knight", 0, 20.0f, y);
        CEntity* pFriend = m_World.Spawn("Aldor_Knight", 0, 24.0f, y);
        CEntity* pFoe = m_World.Spawn("Aldor_Knight", 1, 28.0f, y);
        ASSERT_TRUE(pUnit != nullptr && pFriend != nullptr && pFoe != nullptr) << c.pszWhat;
        CAICinematic& ai = *pUnit->GetAICinematic();
        ai.m_aEnemies.RemoveAll();
        ai.m_aThreats.RemoveAll();
        ai.m_aIdleFriends.RemoveAll();
        ai.m_nScannedCheckedAt = 0;
        ai.m_aEnemies.Add(pFoe);
        ai.m_aThreats.Add(pFoe);
        ai.m_aIdleFriends.Add(pFriend);
        ai.PurgeReferences();
        ai.PurgeReferences();
        ASSERT_EQ(ai.m_aEnemies.GetSize() + ai.m_aThreats.GetSize() + ai.m_aIdleFriends.GetSize(), 3)
            << c.pszWhat;
        c.pfnEvent(*pFoe);
        c.pfnEvent(*pFriend);
        ai.PurgeReferences();
        const int nKept = c.bKept ? 1 : 0;
        EXPECT_EQ(ai.m_aEnemies.GetSize(), nKept) << c.pszWhat;
        EXPECT_EQ(ai.m_aThreats.GetSize(), nKept) << c.pszWhat;
        EXPECT_EQ(ai.m_aIdleFriends.GetSize(), nKept) << c.pszWhat;
        ai.m_aEnemies.RemoveAll();
        ai.m_aThreats.RemoveAll();
        ai.m_aIdleFriends.RemoveAll();
    }
}

// The checking builds hold the rule the skipped purges rely on: an entity that leaves life, or a
// wounded friend that stops being damaged, without a note of the life-change count makes the next
// purge that skips its list abort, naming the unit and the list.
TEST_F(UnitUpdate, ACheckingBuildAbortsWhenALifeChangedUnnoted)
{
#ifndef CASTELON_CHECK_LIFE_CHANGES
    GTEST_SKIP() << "the check is built only into the sanitizer and debug builds";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct SCase
    {
        const char* pszList;
        int nOwner;
        void (*pfnList)(CAICinematic& ai, CEntity* pListed);
        void (*pfnUnnoted)(CEntity& listed);
    };
    const auto kill = [](CEntity& e) { e.m_dwEntityFlags |= efDEAD; };
    const SCase aCases[] = {
        {"enemies", 1, [](CAICinematic& ai, CEntity* p) { ai.m_aEnemies.Add(p); }, kill},
        {"threats", 1, [](CAICinematic& ai, CEntity* p) { ai.m_aThreats.Add(p); }, kill},
        {"idle friends", 0, [](CAICinematic& ai, CEntity* p) { ai.m_aIdleFriends.Add(p); }, kill},
        {"wounded friends", 0, [](CAICinematic& ai, CEntity* p) { ai.m_aWoundedFriends.Add(p); },
         [](CEntity& e) { e.m_pSoul->m_fHP = e.m_pSoul->m_fMaxHP; }},
    };
    int nCase = 0;
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszList);
        const float y = 20.0f + 6.0f * static_cast<float>(nCase++);
        CEntity* pUnit = m_World.Spawn("Aldor_Knight", 0, 20.0f, y);
        CEntity* pListed = m_World.Spawn("Aldor_Knight", c.nOwner, 24.0f, y);
        ASSERT_TRUE(pUnit != nullptr && pListed != nullptr && pListed->m_pSoul != nullptr);
        pListed->m_pSoul->m_fHP = pListed->m_pSoul->m_fMaxHP - 20.0f;
        CAICinematic& ai = *pUnit->GetAICinematic();
        c.pfnList(ai, pListed);
        // The first purge checks the new list; the second skips it and finds it sound.
        ai.PurgeReferences();
        ai.PurgeReferences();
        EXPECT_DEATH(
            {
                c.pfnUnnoted(*pListed);
                ai.PurgeReferences();
            },
            std::string("unit [0-9]+ .* its ") + c.pszList);
        // Noted, the same change is purged without complaint.
        c.pfnUnnoted(*pListed);
        LifeChanges::Note();
        ai.PurgeReferences();
        ai.m_aEnemies.RemoveAll();
        ai.m_aThreats.RemoveAll();
        ai.m_aIdleFriends.RemoveAll();
        ai.m_aWoundedFriends.RemoveAll();
    }
#endif
}

TEST_F(UnitUpdate, TheScansDrawTheirCountdownsInTheirRanges)
{
    CEntity* pKnight = m_World.Spawn("Aldor_Knight", 0, 20.0f, 20.0f);
    ASSERT_NE(pKnight, nullptr);
    CAICinematic& ai = *pKnight->GetAICinematic();
    g_pApp->SetAIPower(0.5f);
    ai.m_fEnemyScanTimer = 0.0f;
    ai.m_fFriendScanTimer = 0.0f;
    ai.m_fPathTimer = 0.0f;
    const int nSeed = 1234;
    SetRandomSeed(nSeed);
    ai.Sense(0.01f);
    // Three draws, in order, the third unused by its countdown.
    SetRandomSeed(nSeed);
    const float r1 = static_cast<float>(NextRandom()) / 32768.0f;
    const float r2 = static_cast<float>(NextRandom()) / 32768.0f;
    (void)NextRandom();
    const int nAfter = NextRandom();
    EXPECT_FLOAT_EQ(ai.m_fEnemyScanTimer, 0.9f + 0.4f * r1);
    EXPECT_FLOAT_EQ(ai.m_fFriendScanTimer, 1.1f + 0.4f * r2);
    EXPECT_FLOAT_EQ(ai.m_fPathTimer, 0.5f * 0.3f);
    SetRandomSeed(nSeed);
    ai.m_fEnemyScanTimer = ai.m_fFriendScanTimer = ai.m_fPathTimer = 0.0f;
    ai.Sense(0.01f);
    EXPECT_EQ(NextRandom(), nAfter) << "exactly three draws";
}

TEST_F(UnitUpdate, TheBalloonClimbsToItsAltitudeAndHoldsIt)
{
    CEntity* pBalloon = m_World.Spawn("TestBalloon", 0, 30.0f, 30.0f);
    ASSERT_TRUE(pBalloon != nullptr && pBalloon->GetAICinematic() != nullptr);
    CAICinematic& ai = *pBalloon->GetAICinematic();
    ASSERT_GE(ai.m_nGearCount, 2);
    for (int i = 0; i < 600; ++i)
        pBalloon->Update(0.05f, 0.05f);
    EXPECT_NEAR(ai.m_fHeightAboveGround, ai.m_Values.m_fAltitude, 1.0f);
    EXPECT_NEAR(ai.m_fVerticalSpeed, 0.0f, 0.2f);

    // Without a top speed the flyer neither divides by it nor moves: it holds its height.
    const CVector3 vBefore(30.0f, 30.0f, 5.0f);
    const int32_t nGears = ai.m_nGearCount;
    ai.m_nGearCount = 1;
    ai.m_fVerticalSpeed = 0.0f;
    const CVector3 vAfter = ai.UpdateFlight(vBefore, nullptr, 0.1f);
    ai.m_nGearCount = nGears;
    EXPECT_EQ(vAfter.z, vBefore.z);
    EXPECT_EQ(ai.m_fFlightSpeed, 0.0f);
    EXPECT_TRUE(std::isfinite(ai.m_fVerticalSpeed));
}

// On the sample map: the clear square lies outside the navigation map's boundary.
class UnitResend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_pServer = m_Game.MakeHost();
        ASSERT_NE(m_pServer, nullptr);
        const CVector3 vCentre = m_Game.m_pApp->m_pWorld->m_pAIRivalManager->GetAIMap().GetMapCentre();
        m_pKnight = m_Game.Spawn("Aldor_Knight", 0, vCentre.x, vCentre.y);
        ASSERT_NE(m_pKnight, nullptr);
        // A stand that is a standstill: the sample knight's first gear creeps.
        m_pKnight->GetAICinematic()->m_pSpeedGears[0].m_fSpeed = 0.0f;
    }
    void TearDown() override { g_pApp->SetAIPower(0.5f); }

    // Updates over 2 s at dt 0.1, the height above the ground raised by fClimb each time (a
    // walker's update leaves it as it is); the messages 121 sent.
    size_t RunTwoSeconds(float fSpeed, float fClimb)
    {
        CAICinematic& ai = *m_pKnight->GetAICinematic();
        m_pServer->ClearOutbox();
        ai.m_fNetSendTime = 0.0f;
        for (int i = 0; i < 20; ++i)
        {
            ai.m_Unit.m_fVelocity = fSpeed;
            ai.m_Unit.m_nGear = 0;
            ai.m_fHeightAboveGround = std::fmod(ai.m_fHeightAboveGround + fClimb, 90.0f);
            CVector3 vPosition = m_pKnight->m_vOrigin;
            g_pApp->SetAIPower(0.05f);
            ai.Update(&vPosition, nullptr, nullptr, nullptr, 0.1f);
        }
        return CountMessages(*m_pServer, MSG_SET_ADD_INFO_FOR_CLIENT_AI);
    }

    CUnitTestGame m_Game;
    CNetServer* m_pServer = nullptr;
    CEntity* m_pKnight = nullptr;
};

TEST_F(UnitResend, AChangingStandingUnitIsSentEveryEightTenthsAMovingOneNeverAndAStillOneNot)
{
    EXPECT_EQ(RunTwoSeconds(0.0f, 1.0f), 2u) << "standing, its state changing";
    EXPECT_EQ(RunTwoSeconds(2.0f, 1.0f), 0u) << "moving";
    RunTwoSeconds(0.0f, 0.0f);
    EXPECT_EQ(RunTwoSeconds(0.0f, 0.0f), 0u) << "standing still: nothing new to tell";
}

TEST_F(UnitResend, TheSendStepComparesWithTheLastSentStateInTheDecodedValues)
{
    CAICinematic& ai = *m_pKnight->GetAICinematic();
    const float fDiameter = m_pKnight->GetDiameter();
    const float fDiagonal = m_Game.m_pApp->m_pWorld->m_pAIRivalManager->GetAIMap().GetMapDiagonal();
    ASSERT_GT(fDiameter, 0.0f);
    ASSERT_GT(fDiagonal, 0.0f);
    const float fStep = 360.0f / 256.0f; // one heading byte
    struct SCase
    {
        const char* pszWhat;
        float fVelocity, fTurn, fDistance, fAltitude;
        bool bSent;
    };
    const SCase aCases[] = {
        {"nothing changed", 0.0f, 0.0f, 0.0f, 0.0f, false},
        {"one heading byte (1.4 degrees) on the spot", 0.0f, fStep, 0.0f, 0.0f, false},
        {"two heading bytes (2.8 degrees) on the spot", 0.0f, 2.0f * fStep, 0.0f, 0.0f, true},
        {"two heading bytes while moving", 1.0f, 2.0f * fStep, 0.0f, 0.0f, false},
        {"distance by 2.5 diameters", 1.0f, 0.0f, 2.5f * fDiameter, 0.0f, false},
        {"distance by 3.5 diameters", 1.0f, 0.0f, 3.5f * fDiameter, 0.0f, true},
        {"altitude by one byte", 1.0f, 0.0f, 0.0f, 0.5f, true},
    };
    for (const SCase& c : aCases)
    {
        ai.m_Unit.m_fDirection = 100.0f + 0.5f * fStep;
        ai.m_Unit.m_fTargetDistance = 10.0f;
        ai.m_fHeightAboveGround = 0.0f;
        ai.m_AddInfoForClientAI = ai.MakeAddInfoForClientAI();
        const SAddInfoForClientAI before = ai.m_AddInfoForClientAI;
        m_pServer->ClearOutbox();
        ai.m_Unit.m_fVelocity = c.fVelocity;
        ai.m_Unit.m_fDirection += c.fTurn;
        ai.m_Unit.m_fTargetDistance += c.fDistance;
        ai.m_fHeightAboveGround += c.fAltitude;
        ai.SendStateChanges(false);
        EXPECT_EQ(CountMessages(*m_pServer, MSG_SET_ADD_INFO_FOR_CLIENT_AI), c.bSent ? 1u : 0u) << c.pszWhat;
        // What went out is what the next comparison starts from; what did not leaves it as it was.
        const SAddInfoForClientAI& after = ai.m_AddInfoForClientAI;
        const SAddInfoForClientAI expected = c.bSent ? ai.MakeAddInfoForClientAI() : before;
        EXPECT_EQ(std::memcmp(&after, &expected, sizeof(after)), 0) << c.pszWhat;
    }
    // A distance that is no number goes out as 0, never as a wrapped word.
    ai.m_Unit.m_fTargetDistance = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ai.MakeAddInfoForClientAI().m_wDistToPoint, 0);
}

// The update fetches the record's head ahead of time (HEAD_BYTES): the members a tick reads are
// declared before m_Values and its second word, which ends the head, so none lies past the fetched
// bytes and no line after the last of them is fetched.
TEST(UnitRecordHead, TheFetchedHeadEndsWithTheLastMemberATickReads)
{
    const CAICinematic ai(nullptr);
    const auto* pStart = reinterpret_cast<const uint8_t*>(&ai);
    const auto end = [pStart](const auto& member)
    { return static_cast<size_t>(reinterpret_cast<const uint8_t*>(&member) + sizeof(member) - pStart); };
    EXPECT_LT(end(ai.m_Unit), CAICinematic::HEAD_BYTES);
    EXPECT_EQ(end(ai.m_Values.m_nSetAtNormale), CAICinematic::HEAD_BYTES);
}
} // namespace
