// A unit's upgrades: starting, the timer, the buttons while one runs, the life an upgrade adds,
// the wall that passes an upgrade along, the host's check of a client's start, and the record.

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"
#include "units/CSoul.h"
#include "units/CUnitDescriptionManager.h"
#include "units/CUpgradeState.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
class EntityUpgrades : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_Game.m_pApp->m_pWorld->m_bFreeBuild = false;
        m_Game.m_pApp->m_pWorld->m_bQuickBuild = false;
        m_nDrill = Units().GetUpgradeIndex("Drill");
        m_nFortify = Units().GetUpgradeIndex("Fortify");
        ASSERT_GE(m_nDrill, 0);
        m_pKnight = m_Game.Spawn("Aldor_Knight", 1, 80.0f, 50.0f);
        ASSERT_NE(m_pKnight, nullptr);
        // The knight's general, which the players' next update would make.
        General(1);
    }

    CUnitDescriptionManager& Units() { return *m_Game.m_pApp->m_pUnitDescriptions; }
    CAIGeneral& General(int nPlayer)
    {
        return *m_Game.m_pApp->m_pWorld->m_pAIRivalManager->GetOrCreateGeneral(nPlayer, 0);
    }

    CUnitTestGame m_Game;
    CEntity* m_pKnight = nullptr;
    int m_nDrill = -1;
    int m_nFortify = -1;
};
} // namespace

TEST_F(EntityUpgrades, ADrillOfNoTimeIsPaidAtTheStartAndDoneAtTheNextUpdate)
{
    CDynArray<int32_t> aButtons(10);
    General(1).SetResources(0, 0, 0);
    m_pKnight->GetUpgradeButtons(aButtons);
    ASSERT_EQ(aButtons.GetSize(), 1) << "shown though the wood is missing";
    EXPECT_FALSE(m_pKnight->IsUpgradeAvailable(m_nDrill)) << "no wood";
    m_pKnight->GetStartableUpgrades(aButtons);
    EXPECT_EQ(aButtons.GetSize(), 0);

    General(1).SetResources(25, 0, 0);
    ASSERT_TRUE(m_pKnight->IsUpgradeAvailable(m_nDrill));
    m_pKnight->m_pSoul->m_fMaxHP = 200.0f;
    m_pKnight->m_pSoul->SetHP(50.0f);
    m_pKnight->StartUpgrade(m_nDrill);
    EXPECT_EQ(General(1).GetResource(1), 15);
    EXPECT_TRUE(m_pKnight->IsUpgradeInProgress(m_nDrill));
    m_pKnight->GetUpgradeButtons(aButtons);
    EXPECT_EQ(aButtons.GetSize(), 0) << "no buttons while an upgrade runs";
    EXPECT_FALSE(m_pKnight->IsUpgradeAvailable(m_nDrill));

    m_pKnight->Update(0.1f, 0.1f);
    EXPECT_FALSE(m_pKnight->IsUpgrading());
    EXPECT_TRUE(m_pKnight->HasUpgrade(m_nDrill, false, false));
    EXPECT_FLOAT_EQ(m_pKnight->GetMaxHP(), 300.0f);
    EXPECT_NEAR(m_pKnight->GetHP(), 150.0f, 0.5f); // and a step of regeneration
    // Had: no button, no second start, no second application.
    m_pKnight->GetUpgradeButtons(aButtons);
    EXPECT_EQ(aButtons.GetSize(), 0);
    m_pKnight->StartUpgrade(m_nDrill);
    EXPECT_FALSE(m_pKnight->IsUpgrading());
    m_pKnight->ApplyUpgrade(m_nDrill);
    EXPECT_FLOAT_EQ(m_pKnight->GetMaxHP(), 300.0f);
}

// A knight new to a player, or one won from another player, takes what its new player has
// researched, once; a knight of a player who has not researched it stays as it is.
TEST_F(EntityUpgrades, NewAndCapturedUnitsTakeTheirPlayersResearchOnce)
{
    CEntity* pForeign = m_Game.Spawn("Aldor_Knight", 2, 90.0f, 50.0f);
    ASSERT_NE(pForeign, nullptr);
    General(2);
    const float fBase = pForeign->GetMaxHP();
    General(1).AddUpgrade(m_nDrill);

    CEntity* pRecruit = m_Game.Spawn("Aldor_Knight", 1, 100.0f, 50.0f);
    ASSERT_NE(pRecruit, nullptr);
    EXPECT_FLOAT_EQ(pRecruit->GetMaxHP(), fBase + 100.0f) << "born after the drill";
    EXPECT_FLOAT_EQ(pForeign->GetMaxHP(), fBase) << "its player never drilled";

    pForeign->SetTeamNumber(1);
    EXPECT_FLOAT_EQ(pForeign->GetMaxHP(), fBase + 100.0f) << "won by the player who drilled";
    pForeign->SetTeamNumber(2);
    pForeign->SetTeamNumber(1);
    EXPECT_FLOAT_EQ(pForeign->GetMaxHP(), fBase + 100.0f) << "a drill is taken once";
}

TEST_F(EntityUpgrades, ClosedUpgradesOpenWithFreeBuildAndForeignOnesCountAsHad)
{
    General(1).SetResources(25, 0, 0);
    General(1).SetUpgradeAvailable(m_nDrill, false);
    EXPECT_FALSE(m_pKnight->CanStartUpgrade(m_nDrill, false, false));
    m_Game.m_pApp->m_pWorld->m_bFreeBuild = true;
    EXPECT_TRUE(m_pKnight->CanStartUpgrade(m_nDrill, false, false));
    // An upgrade the knight's set does not know: had only when foreign ones count, or researched.
    const int nOther = m_nFortify;
    EXPECT_FALSE(m_pKnight->HasUpgrade(nOther, false, false));
    EXPECT_TRUE(m_pKnight->HasUpgrade(nOther, true, false));
    EXPECT_FALSE(m_pKnight->HasUpgrade(nOther, true, true));
    General(1).AddUpgrade(nOther);
    EXPECT_TRUE(m_pKnight->HasUpgrade(nOther, false, false));
    // A start of an upgrade without a button changes nothing.
    m_pKnight->StartUpgrade(nOther);
    EXPECT_FALSE(m_pKnight->IsUpgrading());

    // Every upgrade closed at once, then opened again.
    m_Game.m_pApp->m_pWorld->m_bFreeBuild = false;
    General(1).SetUpgradeAvailable(m_nDrill);
    ASSERT_TRUE(m_pKnight->CanStartUpgrade(m_nDrill, false, false));
    General(1).SetAllUpgradesAvailable(false);
    for (int nUpgrade = 0; nUpgrade < Units().GetUpgradeCount(); ++nUpgrade)
        EXPECT_FALSE(General(1).IsUpgradeAvailable(nUpgrade)) << nUpgrade;
    EXPECT_FALSE(m_pKnight->CanStartUpgrade(m_nDrill, false, false));
    General(1).SetAllUpgradesAvailable(true);
    EXPECT_TRUE(m_pKnight->CanStartUpgrade(m_nDrill, false, false));
    General(1).SetUpgradeUnavailable(m_nDrill);
    EXPECT_FALSE(General(1).IsUpgradeAvailable(m_nDrill));
}

TEST_F(EntityUpgrades, AWallUpgradeReachesEachConnectedPieceOnce)
{
    // The sample's Fortify also turns a piece into a gate, and a gate passes nothing on: this case
    // is about the wall, so its last effect (the change of type) is left out here.
    auto* pSet = const_cast<SUpgradeSet*>(Units().GetUpgradeSet(Units().GetIndexByName("Aldor_Wall")));
    ASSERT_NE(pSet, nullptr);
    ASSERT_EQ(pSet->m_aResults[0].m_aEffects.back().m_nKind, 14);
    pSet->m_aResults[0].m_aEffects.pop_back();
    // Three pieces in a row, each centre at an end of the next (half a segment apart along their
    // forward axis, x), one further off and one of another player at the first one's end.
    CEntity* apWall[3] = {m_Game.Spawn("Aldor_Wall", 1, 40.0f, 80.0f),
                          m_Game.Spawn("Aldor_Wall", 1, 47.5f, 80.0f),
                          m_Game.Spawn("Aldor_Wall", 1, 55.0f, 80.0f)};
    CEntity* pFar = m_Game.Spawn("Aldor_Wall", 1, 70.0f, 80.0f);
    CEntity* pForeign = m_Game.Spawn("Aldor_Wall", 2, 32.5f, 80.0f);
    for (CEntity* pPiece : apWall)
        ASSERT_NE(pPiece, nullptr);
    const float fMaxHP = apWall[0]->GetMaxHP();
    apWall[1]->ApplyUpgrade(m_nFortify);
    for (CEntity* pPiece : apWall)
    {
        ASSERT_NE(pPiece->GetUpgradeState(), nullptr);
        EXPECT_EQ(pPiece->GetUpgradeState()->GetFinished().GetSize(), 1);
        EXPECT_FLOAT_EQ(pPiece->GetMaxHP(), fMaxHP + 200.0f);
    }
    EXPECT_FALSE(pFar->HasUpgrade(m_nFortify, false, false));
    EXPECT_FALSE(pForeign->HasUpgrade(m_nFortify, false, false));
}

TEST_F(EntityUpgrades, AnUpgradeThatChangesTheTypeLeavesTheUnitOfTheNewType)
{
    CEntity* pWall = m_Game.Spawn("Aldor_Wall", 1, 40.0f, 80.0f);
    ASSERT_NE(pWall, nullptr);
    pWall->ApplyUpgrade(m_nFortify);
    EXPECT_EQ(pWall->m_nType, Units().GetIndexByName("Aldor_Gate"));
    EXPECT_FALSE(pWall->IsRemoved());
    // The type change drops the old upgrade state; the finished upgrade is noted on the new one.
    ASSERT_NE(pWall->GetUpgradeState(), nullptr);
    EXPECT_EQ(pWall->GetUpgradeState()->GetFinished().GetSize(), 1);
}

TEST_F(EntityUpgrades, TheHostTakesAClientsStartOnlyWhenTheUpgradeIsAvailable)
{
    General(1).SetResources(25, 0, 0);
    EXPECT_TRUE(m_pKnight->IsUpgradeAvailable(m_nDrill));
    EXPECT_FALSE(m_pKnight->IsUpgradeAvailable(m_nFortify)) << "not the knight's";
    EXPECT_FALSE(m_pKnight->IsUpgradeAvailable(100000));
    EXPECT_FALSE(m_pKnight->IsUpgradeAvailable(-1));
}

TEST_F(EntityUpgrades, AStateRecordComesBackTheSameAndABadCountFails)
{
    CUpgradeState state;
    state.AddFinished(3);
    state.AddFinished(7);
    state.m_nBodyUpgrade = 2;
    state.m_nUpgradeInProgress = 5;
    state.m_fRemainingTime = 12.5f;
    const char* pszFolder = std::getenv("XDG_CONFIG_HOME");
    const std::string sPath = std::string(pszFolder != nullptr ? pszFolder : "/tmp") + "/upgrade_state.sav";
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(state.SaveLoad(file, true));
    }
    CUpgradeState loaded;
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(loaded.SaveLoad(file, false));
    }
    ASSERT_EQ(loaded.GetFinished().GetSize(), 2);
    EXPECT_EQ(loaded.GetFinished()[1], 7);
    EXPECT_EQ(loaded.m_nBodyUpgrade, 2);
    EXPECT_EQ(loaded.m_nUpgradeInProgress, 5);
    EXPECT_EQ(loaded.m_fRemainingTime, 12.5f);
    for (int32_t nCount : {-1, 100001, 1000})
    {
        {
            CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
            ASSERT_TRUE(file.WriteInt(nCount));
            ASSERT_TRUE(file.WriteInt(0));
        }
        CUpgradeState bad;
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        EXPECT_FALSE(bad.SaveLoad(file, false)) << nCount;
    }
}
