// Whole runs of a battle in the sample area: the console's "SceneAldorBattle" sets two sides of
// knights against each other, and an arrow tower of the second side shoots into the first. A game
// saved while swords swing and arrows fly is read back and written out the same; a recording of the
// battle plays back to the same world, frame by frame.

#include "AppTestEnvironment.h"
#include "SavedGameBytes.h"
#include "WholeRunFixture.h"
#include "WorldHash.h"

#include "app/AutoLog.h"
#include "core/CConsole.h"
#include "core/CStr.h"
#include "core/Random.h"
#include "support/ReplayRun.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAITurret.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/CMissile.h"
#include "units/EntitySpawn.h"
#include "units/SUnitDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Open ground east of the crossing, where the scene's knights find room.
const CVector3 BATTLE(440.0f, 450.0f, 0.0f);

// What the battle has come to, counted over the things of the game.
struct SBattleCensus
{
    int m_nStriking = 0; // turrets with an attack in process
    int m_nWounded = 0;  // units below their full hit points
    int m_nDead = 0;     // units at 0 hit points
    int m_nArrows = 0;   // missiles in flight
};

class BattleWholeRun : public CWholeRunFixture
{
protected:
    void SetUp() override { CWholeRunFixture::SetUp(); }

    // The middle of the first side's units (player 0's, with an AI) made from thing id nFirstId
    // on; false when there are none.
    bool MiddleOfFirstSide(uint32_t nFirstId, CVector3& vMiddle) const
    {
        const CThingRegistry& registry = *m_pApp->m_pThingRegistry;
        vMiddle = CVector3(0.0f, 0.0f, 0.0f);
        int nKnights = 0;
        for (uint32_t nId = nFirstId; nId < registry.GetNextId(); ++nId)
        {
            CEntity* pEntity = static_cast<CEntity*>(registry.FindEntity(nId));
            if (pEntity != nullptr && pEntity->m_nOwner == 0 && pEntity->GetAICinematic() != nullptr)
            {
                vMiddle += pEntity->m_vOrigin;
                ++nKnights;
            }
        }
        if (nKnights == 0)
            return false;
        vMiddle *= 1.0f / static_cast<float>(nKnights);
        return true;
    }

    // The two sides round the point under the cursor, and the tower 18 m west of the first side's
    // middle, facing it.
    void SetUpBattle()
    {
        LookDownAt(BATTLE);
        const CThingRegistry& registry = *m_pApp->m_pThingRegistry;
        const uint32_t nFirstId = registry.GetNextId();
        m_pApp->m_pConsole->Execute("Debug 1");
        m_pApp->m_pConsole->Execute("SceneAldorBattle");
        CVector3 vMiddle;
        ASSERT_TRUE(MiddleOfFirstSide(nFirstId, vMiddle));
        CEntity* pTower =
            SpawnEntityByName("TestArrowTower", 1, CEntity::OnGround(vMiddle + CVector3(-18, 0, 0)),
                              CMatrix3(), false, false, false, false, false);
        ASSERT_NE(pTower, nullptr);
    }

    SBattleCensus Census() const
    {
        SBattleCensus census;
        const CThingRegistry& registry = *m_pApp->m_pThingRegistry;
        for (uint32_t nId = 1; nId < registry.GetNextId(); ++nId)
        {
            CEntity* pEntity = static_cast<CEntity*>(registry.FindEntity(nId));
            if (pEntity == nullptr)
                continue;
            if (dynamic_cast<CMissile*>(pEntity) != nullptr)
            {
                ++census.m_nArrows;
                continue;
            }
            CAICinematic* pAI = pEntity->GetAICinematic();
            if (pAI == nullptr)
                continue;
            for (int i = 0; i < pAI->GetTurretCount(); ++i)
                census.m_nStriking += pAI->GetTurret(i)->m_bFireInProcess != 0 ? 1 : 0;
            census.m_nWounded += pEntity->GetHP() < pEntity->GetMaxHP() ? 1 : 0;
            census.m_nDead += pEntity->GetHP() <= 0.0f ? 1 : 0;
        }
        return census;
    }

    // The world's fingerprint with every unit's hit points, which a battle changes above all.
    uint64_t HashBattle() const
    {
        uint64_t nHash = HashWorld(*m_pApp);
        const CThingRegistry& registry = *m_pApp->m_pThingRegistry;
        for (uint32_t nId = 1; nId < registry.GetNextId(); ++nId)
            if (CEntity* pEntity = static_cast<CEntity*>(registry.FindEntity(nId)))
            {
                const float fHP = pEntity->GetHP();
                nHash = MixHash(nHash, &fHP, sizeof(fHP));
            }
        return nHash;
    }
};
} // namespace

// Swords mid-swing, arrows in the air, the wounded and the dead, hit numbers rising over the
// knights: every record of them is read back and written out the same.
TEST_F(BattleWholeRun, SaveLoadSaveMidBattleIsByteIdentical)
{
    ASSERT_TRUE(Start());
    Run(5);
    SetUpBattle();
    SBattleCensus census;
    for (int i = 0; i < 600 && !(census.m_nStriking >= 2 && census.m_nArrows >= 1 && census.m_nWounded >= 2);
         ++i)
    {
        Run(1);
        census = Census();
    }
    ASSERT_GE(census.m_nStriking, 2) << "knights strike";
    ASSERT_GE(census.m_nArrows, 1) << "the tower's arrows fly";
    ASSERT_GE(census.m_nWounded, 2) << "blows land";

    const std::string sFirst = m_Saves / "first.sav", sSecond = m_Saves / "second.sav";
    const uint64_t nBefore = HashBattle();
    ASSERT_TRUE(Save(sFirst));
    ASSERT_TRUE(Load(sFirst));
    ASSERT_TRUE(Save(sSecond));
    EXPECT_EQ(FirstDifference(ReadSavedBytes(sFirst), ReadSavedBytes(sSecond)), -1);
    EXPECT_EQ(HashBattle(), nBefore);
    const SBattleCensus after = Census();
    EXPECT_EQ(after.m_nStriking, census.m_nStriking);
    EXPECT_EQ(after.m_nArrows, census.m_nArrows);
    EXPECT_EQ(after.m_nWounded, census.m_nWounded);

    // The loaded battle goes on: blows keep landing and the dead fall.
    Run(300);
    const SBattleCensus later = Census();
    EXPECT_GT(later.m_nWounded + later.m_nDead, census.m_nWounded);
}

// A minute of the battle, recorded at a coarse frame time, plays back frame-exact: every frame's
// world, hit points and seed are the recorded ones and the game saved at the end is the same.
TEST_F(BattleWholeRun, ARecordedBattlePlaysBackFrameExact)
{
    constexpr int FRAMES = 600;
    constexpr int BATTLE_FRAME = 5;
    const std::string sLog = m_Saves / "Auto.log";
    m_Settings.SetString("Debug/AutoLog/Logfile", sLog.c_str());
    auto RunSession = [&](int64_t nStep, const std::string& sSave, SBattleCensus& census)
    {
        EXPECT_TRUE(Start(FormatString("-frames %d", FRAMES).c_str()));
        bool bStarted = false;
        CReplayRun run;
        run.m_pfnBeforePass = [&](int nFrame)
        {
            if (nFrame == BATTLE_FRAME && !bStarted)
            {
                bStarted = true;
                SetUpBattle();
            }
        };
        run.m_pfnHash = [&] { return HashBattle(); };
        const std::vector<SReplayFrame> aFrames =
            run.Run(*m_pApp, s_nCounter, 3 * FRAMES, [&](int) { return nStep; });
        census = Census();
        EXPECT_TRUE(Save(sSave));
        m_pApp->Finish();
        return aFrames;
    };

    m_Settings.SetBool("Debug/AutoLog/Record", true);
    SBattleCensus recorded, played;
    const std::vector<SReplayFrame> aRecorded =
        RunSession(FRAME_MICROSECONDS, m_Saves / "recorded.sav", recorded);
    ASSERT_GE(aRecorded.size(), size_t(FRAMES - 1));
    EXPECT_GT(recorded.m_nWounded + recorded.m_nDead, 4) << "the battle was fought";

    NewApp();
    PlayBackFirstSession(m_Settings);
    const std::vector<SReplayFrame> aPlayed =
        RunSession(FRAME_MICROSECONDS / 3, m_Saves / "played.sav", played);
    EXPECT_EQ(m_pApp->m_pAutoLog->GetDesyncCount(), 0);
    ASSERT_EQ(aPlayed.size(), aRecorded.size());
    EXPECT_EQ(FirstDifferentFrame(aRecorded, aPlayed), -1) << "the first frame that differs";
    EXPECT_EQ(played.m_nWounded, recorded.m_nWounded);
    EXPECT_EQ(played.m_nDead, recorded.m_nDead);
    EXPECT_EQ(
        FirstDifference(ReadSavedBytes(m_Saves / "recorded.sav"), ReadSavedBytes(m_Saves / "played.sav")),
        -1);
}

// The tower made the way a player makes it, by the console under the cursor with a player number,
// beside the first side's knights: it belongs to that player (a type of no nation would be made
// ownerless and would fight nobody), looks out whichever way it was turned, and its arrows fly.
TEST_F(BattleWholeRun, ATowerMadeAtTheCursorShootsTheKnights)
{
    ASSERT_TRUE(Start());
    Run(5);
    SetUpBattle();
    const CThingRegistry& registry = *m_pApp->m_pThingRegistry;
    CVector3 vMiddle;
    ASSERT_TRUE(MiddleOfFirstSide(1, vMiddle));
    // The first tower, which the battle's set-up puts west of the knights, is taken away: the
    // arrows counted are the console's tower's.
    for (uint32_t nId = 1; nId < registry.GetNextId(); ++nId)
    {
        CEntity* pEntity = static_cast<CEntity*>(registry.FindEntity(nId));
        if (pEntity != nullptr && pEntity->m_nOwner == 1 && pEntity->GetUnitClass() == ucLIGHTTOWER)
            pEntity->Destroy();
    }
    LookDownAt(vMiddle + CVector3(0.0f, 24.0f, 0.0f));
    const uint32_t nTowerId = registry.GetNextId();
    m_pApp->m_pConsole->Execute("CreateEntity TestArrowTower 1");
    CEntity* pTower = static_cast<CEntity*>(registry.FindEntity(nTowerId));
    ASSERT_NE(pTower, nullptr);
    EXPECT_EQ(pTower->m_nOwner, 1);
    ASSERT_LT((pTower->m_vOrigin - vMiddle).Length(), 30.0f) << "the tower stands beside the knights";
    int nMostArrows = 0;
    for (int i = 0; i < 300 && nMostArrows == 0; ++i)
    {
        Run(1);
        nMostArrows = std::max(nMostArrows, Census().m_nArrows);
    }
    EXPECT_GT(nMostArrows, 0) << "the tower's arrows fly";
}

// The two test armies set down 80 apart, as a player would put them: the second side marches on the
// first, whose crossbowmen, looking out from the height of their crossbows, shoot while the enemy
// is still well away, and only then do the knights cross swords.
TEST_F(BattleWholeRun, CrossbowsShootBeforeTheKnightsCrossSwords)
{
    ASSERT_TRUE(Start());
    Run(5);
    const CThingRegistry& registry = *m_pApp->m_pThingRegistry;
    m_pApp->m_pConsole->Execute("Debug 1");
    const uint32_t nFirstId = registry.GetNextId();
    LookDownAt(BATTLE - CVector3(40.0f, 0.0f, 0.0f));
    m_pApp->m_pConsole->Execute("SceneArmy");
    LookDownAt(BATTLE + CVector3(40.0f, 0.0f, 0.0f));
    m_pApp->m_pConsole->Execute("SceneEnemyArmy");
    const uint32_t nEndId = registry.GetNextId();
    auto IsType = [](const CEntity& entity, const char* pszType)
    {
        const SUnitDescription* pDescription = entity.GetDescription();
        return pDescription != nullptr && pDescription->m_strType == pszType;
    };
    int nVolley = -1, nMelee = -1;
    float fVolleyRange = 0.0f;
    for (int nFrame = 0; nFrame < 1200 && nMelee < 0; ++nFrame)
    {
        Run(1);
        for (uint32_t nId = nFirstId; nId < nEndId; ++nId)
        {
            CEntity* pEntity = static_cast<CEntity*>(registry.FindEntity(nId));
            CAICinematic* pAI = pEntity != nullptr ? pEntity->GetAICinematic() : nullptr;
            if (pAI == nullptr || pAI->GetTurretCount() == 0 || pAI->GetTurret(0)->m_bFireInProcess == 0)
                continue;
            const CEntity* pTarget = pAI->GetTurret(0)->m_pTarget;
            if (nVolley < 0 && IsType(*pEntity, "Aldor_CrossBow") && pTarget != nullptr)
            {
                nVolley = nFrame;
                fVolleyRange = (pTarget->m_vOrigin - pEntity->m_vOrigin).Length();
            }
            if (nMelee < 0 && IsType(*pEntity, "Aldor_Knight"))
                nMelee = nFrame;
        }
    }
    ASSERT_GE(nVolley, 0) << "the crossbowmen shoot";
    ASSERT_GE(nMelee, 0) << "the knights fight";
    EXPECT_LT(nVolley, nMelee);
    // A knight's reach is under 3: ten is well away (the first bolt flies at about 11.3 with the
    // start seed's draws).
    EXPECT_GT(fVolleyRange, 10.0f) << "the first bolt flies at an enemy still well away";
}

// A wolf made from the console, as a player makes one, belongs to nobody. Made a short run from the
// test army's workers it scents them, runs at them and bites; made far from everyone it wanders
// round the place it was made.
TEST_F(BattleWholeRun, AWolfHuntsNearPreyAndWandersAlone)
{
    ASSERT_TRUE(Start());
    Run(5);
    const CThingRegistry& registry = *m_pApp->m_pThingRegistry;
    m_pApp->m_pConsole->Execute("Debug 1");
    LookDownAt(BATTLE);
    const uint32_t nFirstId = registry.GetNextId();
    m_pApp->m_pConsole->Execute("SceneArmy");
    const uint32_t nEndId = registry.GetNextId();
    // The army's westmost man: its workers stand at the back.
    const CEntity* pWestmost = nullptr;
    for (uint32_t nId = nFirstId; nId < nEndId; ++nId)
    {
        const CEntity* pEntity = static_cast<CEntity*>(registry.FindEntity(nId));
        if (pEntity != nullptr && pEntity->GetAICinematic() != nullptr &&
            (pWestmost == nullptr || pEntity->m_vOrigin.x < pWestmost->m_vOrigin.x))
            pWestmost = pEntity;
    }
    ASSERT_NE(pWestmost, nullptr);
    const CVector3 vPrey = pWestmost->m_vOrigin;
    auto MakeWolf = [&](const CVector3& vAt) -> uint32_t
    {
        LookDownAt(vAt);
        const uint32_t nWolfId = registry.GetNextId();
        m_pApp->m_pConsole->Execute("CreateEntity Wolf");
        const CEntity* pWolf = static_cast<CEntity*>(registry.FindEntity(nWolfId));
        EXPECT_NE(pWolf, nullptr);
        EXPECT_TRUE(pWolf == nullptr || pWolf->m_nOwner == -1);
        return pWolf != nullptr ? nWolfId : 0;
    };

    {
        SCOPED_TRACE("near the workers");
        const uint32_t nWolfId = MakeWolf(vPrey + CVector3(-10.0f, 0.0f, 0.0f));
        ASSERT_NE(nWolfId, 0u);
        ASSERT_LT((static_cast<CEntity*>(registry.FindEntity(nWolfId))->m_vOrigin - vPrey).Length(), 15.0f)
            << "made near the army";
        // Only the wolf hurts the army: its hit points tell the bites.
        auto ArmyHitPoints = [&]
        {
            float fSum = 0.0f;
            for (uint32_t nId = nFirstId; nId < nEndId; ++nId)
                if (const CEntity* pEntity = static_cast<CEntity*>(registry.FindEntity(nId)))
                    fSum += pEntity->GetAICinematic() != nullptr ? pEntity->GetHP() : 0.0f;
            return fSum;
        };
        const float fArmyHitPoints = ArmyHitPoints();
        bool bHunts = false, bBites = false;
        for (int nFrame = 0; nFrame < 600 && !bBites; ++nFrame)
        {
            Run(1);
            CEntity* pWolf = static_cast<CEntity*>(registry.FindEntity(nWolfId));
            if (pWolf == nullptr || pWolf->GetAICinematic() == nullptr)
                break;
            const CAICinematic& ai = *pWolf->GetAICinematic();
            bHunts = bHunts ||
                     (ai.GetBehaviour() == tubKILL_HIM && ai.m_pHost != nullptr && ai.m_pHost->m_nOwner == 0);
            bBites = ArmyHitPoints() < fArmyHitPoints;
        }
        EXPECT_TRUE(bHunts) << "the wolf goes for the army";
        EXPECT_TRUE(bBites) << "and bites";
    }
    {
        SCOPED_TRACE("alone");
        const CVector3 vLonely = vPrey + CVector3(0.0f, 150.0f, 0.0f);
        const uint32_t nWolfId = MakeWolf(vLonely);
        ASSERT_NE(nWolfId, 0u);
        float fFarthest = 0.0f;
        for (int nFrame = 0; nFrame < 600; ++nFrame)
        {
            Run(1);
            const CEntity* pWolf = static_cast<CEntity*>(registry.FindEntity(nWolfId));
            ASSERT_NE(pWolf, nullptr);
            const CAICinematic& ai = *pWolf->GetAICinematic();
            ASSERT_TRUE(ai.GetBehaviour() == tubPATROL_STAY || ai.GetBehaviour() == tubPATROL_TO_POINT)
                << "behaviour " << ai.GetBehaviour() << " with nobody about";
            fFarthest = std::max(fFarthest, (pWolf->m_vOrigin - vLonely).Length());
        }
        EXPECT_GT(fFarthest, 5.0f) << "the wolf roams";
    }
}
