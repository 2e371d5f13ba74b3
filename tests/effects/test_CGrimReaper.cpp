// The keeper of the dead: each kind of corpse lies its time, fades over its last seconds and goes;
// imperishable corpses stay; a place can be cleared of dead soldiers and machines; the ages are
// kept by a saved game.

#include "app/CApp.h"
#include "effects/CGrimReaper.h"
#include "platform/TempFolder.h"
#include "render/CModel.h"
#include "support/UnitTestGame.h"
#include "things/CThingRegistry.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

namespace
{

// Runs the keeper inside a started game. The tests move the game clock by hand and call Update
// themselves, so corpse ages follow from the times they set.
class GrimReaper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_Game.SetGameTime(0.0);
        m_pReaper = m_Game.m_pApp->m_pWorld->m_pGrimReaper;
        ASSERT_NE(m_pReaper, nullptr);
        // Clear comes before Init so that each test counts from an empty keeper at time zero.
        m_pReaper->Clear();
        m_pReaper->Init();
    }
    // The const is cast away so that a test can change the description the game itself uses. The
    // change stays until it is undone, and the type must exist, as the pointer is not checked.
    SUnitDescription& Description(const char* pszType)
    {
        return const_cast<SUnitDescription&>(*m_Game.m_pApp->m_pUnitDescriptions->FindDescription(pszType));
    }
    // Runs the keeper from now to dEnd in steps; the times the corpse began to fade and went.
    void Watch(CEntity* pCorpse, double dStart, double dEnd, double& dFading, double& dGone)
    {
        // A time of -1 means that the event was never seen.
        dFading = dGone = -1.0;
        // The small margin keeps the last step despite the rounding of repeated 0.05 additions. A
        // time found here can be up to one step late.
        for (double t = dStart; t <= dEnd + 1e-9 && dGone < 0.0; t += 0.05)
        {
            m_Game.SetGameTime(t);
            m_pReaper->Update();
            // A removed corpse is not asked for its model. The caller must hold a reference if it
            // expects the corpse to go, because it is read again after Update.
            if (dFading < 0.0 && !pCorpse->IsRemoved() && pCorpse->GetCurrentModel()->GetOpacity() < 1.0f)
                dFading = t;
            if (pCorpse->IsRemoved())
                dGone = t;
        }
    }

    CUnitTestGame m_Game;
    CGrimReaper* m_pReaper = nullptr;
};

} // namespace

TEST_F(GrimReaper, EachKindLiesFadesAndGoesOnItsOwnTimes)
{
    // A ram that can change gears is a machine; a used-up source of wood is a resource.
    auto& aGears =
        const_cast<SAIDescription*>(m_Game.m_pApp->m_pAIDescriptions->FindDescription("Ram"))->m_aGears;
    // Calling front() on an empty vector is undefined, so this has to stop the test. Repeating the
    // first gear gives the ram more than one, which makes it a machine.
    ASSERT_FALSE(aGears.empty());
    aGears.push_back(aGears.front());
    Description("Tree_LeafWillow").m_nResourcesIssue = rtWOOD;
    struct SCase
    {
        const char* m_pszType;
        bool m_bDemolished;
        bool m_bUnfinished;
        int m_nKind;
        double m_dFading;
        double m_dGone;
    };
    // The times are seconds after Add: the knight fades from 42 to 50, the ram from 35 to 40. The
    // unfinished house is added without the demolished flag and still takes the demolished times.
    const SCase aCases[] = {
        {"Aldor_Knight", false, false, CGrimReaper::gkHUMAN, 42.0, 50.0},
        {"Aldor_Ram", false, false, CGrimReaper::gkMACHINE, 35.0, 40.0},
        {"Barracks", false, false, CGrimReaper::gkBUILDING, 75.0, 80.0},
        {"Tree_LeafWillow", false, false, CGrimReaper::gkRESOURCE, 55.0, 60.0},
        {"Barracks", true, false, CGrimReaper::gkDEMOLISHED, 0.5, 1.5},
        {"Aldor_House", false, true, CGrimReaper::gkDEMOLISHED, 0.5, 1.5},
    };
    // The clock is never set back between cases. The knight goes at about 50, so the ram is added
    // at 50 and should fade at about 85 and go at about 90.
    double dStart = 0.0;
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszType);
        CEntity* pCorpse = m_Game.Spawn(c.m_pszType, 1, 60.0f, 60.0f);
        ASSERT_NE(pCorpse, nullptr);
        pCorpse->AddRef();
        if (c.m_bUnfinished)
            pCorpse->m_dwEntityFlags &= ~efBUILT;
        // With the wood set above, an empty store is what makes the tree a used-up resource.
        pCorpse->m_wResourceQuantity = 0;
        m_pReaper->Add(pCorpse, c.m_bDemolished);
        // The last two cases share a kind, so a count of 1 in the second also shows that the first
        // one's record is gone.
        EXPECT_EQ(m_pReaper->GetCount(c.m_nKind), 1);
        double dFading = 0.0, dGone = 0.0;
        Watch(pCorpse, dStart, dStart + 100.0, dFading, dGone);
        // The tolerance is just over the 0.05 step with which Watch samples the clock.
        EXPECT_NEAR(dFading - dStart, c.m_dFading, 0.06);
        EXPECT_NEAR(dGone - dStart, c.m_dGone, 0.06);
        EXPECT_FALSE(m_pReaper->Holds(pCorpse));
        pCorpse->Release();
        dStart = dGone;
    }
}

TEST_F(GrimReaper, AnImperishableCorpseStaysForEver)
{
    Description("Aldor_Knight").m_bImperishableCorpse = 1;
    CEntity* pCorpse = m_Game.Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    ASSERT_NE(pCorpse, nullptr);
    m_pReaper->Add(pCorpse, false);
    double dFading = 0.0, dGone = 0.0;
    // Ten times the 50 seconds after which a common knight is gone.
    Watch(pCorpse, 0.0, 500.0, dFading, dGone);
    Description("Aldor_Knight").m_bImperishableCorpse = 0;
    EXPECT_LT(dFading, 0.0);
    EXPECT_LT(dGone, 0.0);
    EXPECT_TRUE(m_pReaper->Holds(pCorpse));
    // The corpse is still held, but its age does not grow.
    EXPECT_DOUBLE_EQ(m_pReaper->GetAge(pCorpse), 0.0);
}

TEST_F(GrimReaper, OnlyTheUsedUpResourcesRefuseASecondRecord)
{
    Description("Tree_LeafWillow").m_nResourcesIssue = rtWOOD;
    CEntity* pTree = m_Game.Spawn("Tree_LeafWillow", -1, 60.0f, 60.0f);
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 1, 70.0f, 60.0f);
    ASSERT_NE(pTree, nullptr);
    ASSERT_NE(pKnight, nullptr);
    pTree->m_wResourceQuantity = 0;
    m_pReaper->Add(pTree, false);
    m_pReaper->Add(pTree, false);
    m_pReaper->Add(pKnight, false);
    m_pReaper->Add(pKnight, false);
    // The kind was settled when the tree was added, so taking the wood away now does not change
    // the counts below.
    Description("Tree_LeafWillow").m_nResourcesIssue = rtNONE;
    EXPECT_EQ(m_pReaper->GetCount(CGrimReaper::gkRESOURCE), 1);
    EXPECT_EQ(m_pReaper->GetCount(CGrimReaper::gkHUMAN), 2);
}

TEST_F(GrimReaper, ClearingAPlaceTakesOnlyTheMobileCorpsesWithinReach)
{
    CEntity* pNear = m_Game.Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    CEntity* pEdge = m_Game.Spawn("Aldor_Knight", 1, 64.0f, 60.0f);
    CEntity* pFar = m_Game.Spawn("Aldor_Knight", 1, 90.0f, 60.0f);
    // Both barracks stand about 1.4 from the place, nearer than the edge knight at 4, so only
    // their kind can spare them.
    CEntity* pBuilding = m_Game.Spawn("Barracks", 1, 61.0f, 61.0f);
    CEntity* pDemolished = m_Game.Spawn("Barracks", 1, 59.0f, 61.0f);
    for (CEntity* p : {pNear, pEdge, pFar, pBuilding, pDemolished})
    {
        ASSERT_NE(p, nullptr);
        p->AddRef();
    }
    m_pReaper->Add(pNear, false);
    m_pReaper->Add(pEdge, false);
    m_pReaper->Add(pFar, false);
    m_pReaper->Add(pBuilding, false);
    m_pReaper->Add(pDemolished, true);
    // The edge knight is reached through its own radius.
    const CVector3 vPlace(60.0f, 60.0f, 500.0f);
    const CVector3 vToEdge(pEdge->m_vPosition.x - vPlace.x, pEdge->m_vPosition.y - vPlace.y, 0.0f);
    // At distance 4 with a radius r the reach is 4.01 - r, which falls short of the knight's
    // centre and just touches its rim.
    m_pReaper->DestroyCorpsesAt(vPlace, vToEdge.Length() - pEdge->GetRadius() + 0.01f);
    EXPECT_TRUE(pNear->IsRemoved());
    EXPECT_TRUE(pEdge->IsRemoved());
    EXPECT_FALSE(pFar->IsRemoved());
    EXPECT_FALSE(pBuilding->IsRemoved());
    EXPECT_FALSE(pDemolished->IsRemoved());
    EXPECT_EQ(m_pReaper->GetCount(), 3);
    for (CEntity* p : {pNear, pEdge, pFar, pBuilding, pDemolished})
        p->Release();
}

TEST_F(GrimReaper, ASavedGameKeepsEachCorpseAgeAndNoTimePassesOverTheLoad)
{
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    CEntity* pBarracks = m_Game.Spawn("Barracks", 1, 80.0f, 60.0f);
    ASSERT_NE(pKnight, nullptr);
    ASSERT_NE(pBarracks, nullptr);
    // The corpses are found again by id after the load, since the old pointers need not name the
    // loaded objects.
    const uint32_t dwKnight = pKnight->m_dwId, dwBarracks = pBarracks->m_dwId;
    m_pReaper->Add(pKnight, false);
    m_Game.SetGameTime(10.0);
    m_pReaper->Update();
    m_pReaper->Add(pBarracks, false);
    m_Game.SetGameTime(44.0);
    m_pReaper->Update();
    // Added at 0 and at 10, the corpses are 44 and 34 seconds old now. The knight is 2 seconds
    // into its fading, so a corpse is saved in that state too.
    const double dKnightAge = m_pReaper->GetAge(pKnight), dBarracksAge = m_pReaper->GetAge(pBarracks);
    EXPECT_DOUBLE_EQ(dKnightAge, 44.0);
    const float fOpacity = pKnight->GetCurrentModel()->GetOpacity();
    EXPECT_LT(fOpacity, 1.0f);

    CTempFolder saves;
    const std::string sSave = saves / "corpses.sav";
    ASSERT_TRUE(m_Game.m_pApp->SaveLoadGame(sSave.c_str(), true));
    // The load comes an hour of game time later: the corpses have not aged over it.
    m_Game.SetGameTime(3600.0);
    ASSERT_TRUE(m_Game.m_pApp->SaveLoadGame(sSave.c_str(), false));
    // The keeper is fetched again from the world, as the load may have put another in its place.
    CGrimReaper* pReaper = m_Game.m_pApp->m_pWorld->m_pGrimReaper;
    CThing* pLoadedKnight = m_Game.m_pApp->m_pThingRegistry->FindEntity(dwKnight);
    CThing* pLoadedBarracks = m_Game.m_pApp->m_pThingRegistry->FindEntity(dwBarracks);
    ASSERT_NE(pLoadedKnight, nullptr);
    ASSERT_NE(pLoadedBarracks, nullptr);
    EXPECT_DOUBLE_EQ(pReaper->GetAge(pLoadedKnight), dKnightAge);
    EXPECT_DOUBLE_EQ(pReaper->GetAge(pLoadedBarracks), dBarracksAge);
    // One second on, the knight is 45 and short of its 50. Had the hour been counted, it would be
    // gone.
    m_Game.SetGameTime(3601.0);
    pReaper->Update();
    EXPECT_DOUBLE_EQ(pReaper->GetAge(pLoadedKnight), dKnightAge + 1.0);
    EXPECT_FALSE(pLoadedKnight->IsRemoved());
}

TEST_F(GrimReaper, TheDeathEffectStartsOnceAsTheFadingBegins)
{
    for (int k = CGrimReaper::gkHUMAN; k < CGrimReaper::gkCOUNT; ++k)
        EXPECT_GE(m_pReaper->GetDeathEffect(k), 0) << k;
    // The loop above stops short of this kind, whose value lies outside the range from gkHUMAN to
    // gkCOUNT.
    EXPECT_EQ(m_pReaper->GetDeathEffect(CGrimReaper::gkRESOURCE), -1);
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    ASSERT_NE(pKnight, nullptr);
    m_pReaper->Add(pKnight, false);
    CThingRegistry* pRegistry = m_Game.m_pApp->m_pThingRegistry;
    // Counted after the knight exists, so that a later rise can only be the effect.
    const int nThings = pRegistry->GetCount();
    // The effect has an id of its own: the registry counts it.
    const double adTimes[] = {41.9, 42.1, 45.0, 49.0};
    const int anAdded[] = {0, 1, 1, 1};
    for (int i = 0; i < 4; ++i)
    {
        m_Game.SetGameTime(adTimes[i]);
        m_pReaper->Update();
        EXPECT_EQ(pRegistry->GetCount() - nThings, anAdded[i]) << adTimes[i];
    }
}
