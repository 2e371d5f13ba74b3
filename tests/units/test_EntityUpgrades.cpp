// A unit's upgrades: starting, the timer, the buttons while one runs, the life an upgrade adds,
// the wall that passes an upgrade along, a side-wide research, the host's check of a client's
// start, and the record.

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "units/CAIInfo.h"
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

TEST_F(EntityUpgrades, AWallUpgradeReachesTheTowersAtTheSectionsEnds)
{
    // The sample's Fortify also turns a section into a gate: this case is about the wall passing it
    // on, so that last effect (the change of type) is left out here.
    auto* pSet = const_cast<SUpgradeSet*>(Units().GetUpgradeSet(Units().GetIndexByName("Aldor_Wall")));
    ASSERT_NE(pSet, nullptr);
    ASSERT_EQ(pSet->m_aResults[0].m_aEffects.back().m_nKind, 14);
    pSet->m_aResults[0].m_aEffects.pop_back();
    // A section along x between two towers at its ends; a tower further off, one of another player
    // at the first one's place, and a second section end to end with the first.
    CEntity* pSection = m_Game.Spawn("Aldor_Wall", 1, 47.5f, 80.0f);
    CEntity* apTowers[2] = {m_Game.Spawn("Aldor_WallTower", 1, 40.0f, 80.0f),
                            m_Game.Spawn("Aldor_WallTower", 1, 55.0f, 80.0f)};
    CEntity* pFar = m_Game.Spawn("Aldor_WallTower", 1, 70.0f, 80.0f);
    CEntity* pForeign = m_Game.Spawn("Aldor_WallTower", 2, 40.0f, 80.5f);
    CEntity* pNextSection = m_Game.Spawn("Aldor_Wall", 1, 62.5f, 80.0f);
    ASSERT_TRUE(pSection != nullptr && pFar != nullptr && pForeign != nullptr && pNextSection != nullptr);
    for (CEntity* pTower : apTowers)
        ASSERT_NE(pTower, nullptr);
    const float fSectionHP = pSection->GetMaxHP(), fTowerHP = apTowers[0]->GetMaxHP();
    pSection->ApplyUpgrade(m_nFortify);
    EXPECT_FLOAT_EQ(pSection->GetMaxHP(), fSectionHP + 200.0f);
    for (CEntity* pTower : apTowers)
    {
        ASSERT_NE(pTower->GetUpgradeState(), nullptr);
        EXPECT_EQ(pTower->GetUpgradeState()->GetFinished().GetSize(), 1);
        EXPECT_FLOAT_EQ(pTower->GetMaxHP(), fTowerHP + 200.0f);
    }
    EXPECT_FALSE(pFar->HasUpgrade(m_nFortify, false, false));
    EXPECT_FALSE(pForeign->HasUpgrade(m_nFortify, false, false));
    EXPECT_FALSE(pNextSection->HasUpgrade(m_nFortify, false, false)) << "a tower passes nothing to sections";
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

// The sample's way to Masonry, which a house needs: the stone storage offers it once its keeper is
// inside, one storage of a side at a time, and once researched it is the whole side's, so the house
// may be built and no storage offers it again.
TEST_F(EntityUpgrades, TheStoneStorageTeachesMasonryToItsWholeSide)
{
    constexpr int ALDOR = 1, SIDE = 3;
    CAIGeneral& general = *m_Game.m_pApp->m_pWorld->m_pAIRivalManager->GetOrCreateGeneral(SIDE, ALDOR);
    general.SetResources(500, 500, 500);
    const int nMasonry = Units().GetUpgradeIndex("Masonry");
    ASSERT_GE(nMasonry, 0);
    const SUnitDescription* pHouse = Units().FindDescription("Aldor_House");
    ASSERT_NE(pHouse, nullptr);
    EXPECT_FALSE(general.CheckRequirements(pHouse->m_Requirements, nullptr, false, 0)) << "no house yet";

    CEntity* apStorage[2] = {m_Game.Spawn("StoneQuarry", SIDE, 120.0f, 60.0f),
                             m_Game.Spawn("StoneQuarry", SIDE, 150.0f, 60.0f)};
    CEntity* pKeeper = m_Game.Spawn("Aldor_Worker", SIDE, 120.0f, 52.0f);
    ASSERT_TRUE(apStorage[0] != nullptr && apStorage[1] != nullptr && pKeeper != nullptr);
    for (CEntity* pStorage : apStorage)
    {
        ASSERT_NE(pStorage->GetAIInfo(), nullptr);
        pStorage->m_dwEntityFlags |= efBUILT;
    }
    // A storage is nobody's until its keeper is inside; then it offers Masonry.
    CDynArray<int32_t> aButtons(10);
    apStorage[0]->GetUpgradeButtons(aButtons);
    EXPECT_EQ(aButtons.GetSize(), 0);
    apStorage[0]->GetAIInfo()->SetOccupant(pKeeper);
    apStorage[0]->SetTeamNumber(SIDE);
    apStorage[0]->GetUpgradeButtons(aButtons);
    ASSERT_EQ(aButtons.GetSize(), 1);
    EXPECT_EQ(aButtons[0], nMasonry);
    apStorage[0]->GetStartableUpgrades(aButtons);
    ASSERT_EQ(aButtons.GetSize(), 1);

    apStorage[0]->StartUpgrade(nMasonry);
    ASSERT_TRUE(apStorage[0]->IsUpgradeInProgress(nMasonry));
    EXPECT_EQ(general.GetResource(1), 460);
    EXPECT_EQ(general.GetResource(2), 480);
    apStorage[1]->GetAIInfo()->SetOccupant(pKeeper);
    apStorage[1]->SetTeamNumber(SIDE);
    apStorage[1]->GetStartableUpgrades(aButtons);
    EXPECT_EQ(aButtons.GetSize(), 0) << "one storage at a time";
    for (int i = 0; i < 31; ++i)
        apStorage[0]->Update(1.0f, 1.0f);
    EXPECT_FALSE(apStorage[0]->IsUpgrading());
    EXPECT_TRUE(general.HasResearched(nMasonry));
    EXPECT_TRUE(general.CheckRequirements(pHouse->m_Requirements, nullptr, false, 0));
    for (CEntity* pStorage : apStorage)
    {
        pStorage->GetUpgradeButtons(aButtons);
        EXPECT_EQ(aButtons.GetSize(), 0);
    }
}
