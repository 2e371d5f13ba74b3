#include "AgentTestHarness.h"

#include "lightmaps/CLightmapProcessor.h"
#include "lightmaps/LightmapsStorage.h"
#include "support/WorldLinksRelay.h"
#include "things/SGridEntry.h"

#include <gtest/gtest.h>

namespace
{
class Thing : public ::testing::Test
{
protected:
    Thing()
    {
        g_LightmapsStorage.m_pProcessor = new CLightmapProcessor(&g_LightmapsStorage);
        s_nRelights = 0;
    }
    ~Thing() override
    {
        delete g_LightmapsStorage.m_pProcessor;
        g_LightmapsStorage.m_pProcessor = nullptr;
    }

    static int MovingCasters() { return g_LightmapsStorage.m_pProcessor->GetMovingCasterCount(); }

    // A thing placed at x with a half size, scheduled (there is no grid in these tests).
    static CTestThing* Place(const char* pszName, float fX, float fHalf, uint32_t dwBits = cbENTITY,
                             bool bShadowCaster = false)
    {
        auto* pThing = new CTestThing(pszName, prEVERY_TICK, dwBits);
        pThing->AddToWorld(CVector3(fX, 0, 0), CMatrix3(), CVector3(fHalf, 0, 0), bShadowCaster);
        return pThing;
    }

    static int s_nRelights;
    CAgentTestWorld m_World;
    // Counts the relights, each giving the light level one half.
    struct SCountedLighting : CWorldLinksRelay
    {
        void UpdateThingLighting(CThing* pThing) override
        {
            ++s_nRelights;
            pThing->m_fLight = 0.5f;
        }
    } m_Lighting;
};
int Thing::s_nRelights = 0;

TEST_F(Thing, StartsUnplacedWithPendingLighting)
{
    CTestThing thing;
    EXPECT_EQ(thing.m_dwClassBits, static_cast<uint32_t>(cbAGENT | cbTHING));
    EXPECT_EQ(thing.m_dwFlags, static_cast<uint32_t>(tfLIGHTING_PENDING));
    EXPECT_EQ(thing.m_dwPlayerGridFlags, static_cast<uint32_t>(tfLIGHTING_PENDING));
    EXPECT_EQ(thing.m_dwMobileGridFlags, static_cast<uint32_t>(tfLIGHTING_PENDING));
    EXPECT_EQ(thing.m_nPlayerGridKey, NO_PLAYER_GRID);
    EXPECT_EQ(thing.m_fLight, -1.0f);
    EXPECT_EQ(thing.m_fPrevLight, -1.0f);
    EXPECT_EQ(thing.m_fRelightTimer, -2001.0f);
    EXPECT_EQ(thing.m_nMovingCount, 1);
    EXPECT_EQ(thing.m_nLightSlot, -1);
    EXPECT_STREQ(thing.GetName(), "some CThing");
}

TEST_F(Thing, OnlyShadowCastersStayMovingForTheLightmaps)
{
    CTestThing* pPlain = Place("plain", 0, 1, cbENTITY, false);
    CTestThing* pCaster = Place("caster", 10, 1, cbENTITY, true);
    EXPECT_EQ(pPlain->m_nMovingCount, 0);
    EXPECT_EQ(pCaster->m_nMovingCount, 1);
    EXPECT_TRUE(pCaster->m_dwFlags & tfSHADOW_CASTER);
    EXPECT_GE(pCaster->m_fRelightTimer, 0.0f);
    EXPECT_LT(pCaster->m_fRelightTimer, 1.0f);
    EXPECT_EQ(MovingCasters(), 1);

    pCaster->ReleaseMovingRef(); // settles: no longer moving
    EXPECT_EQ(MovingCasters(), 0);
    pCaster->AddMovingRef();
    pCaster->AddMovingRef(); // only the first holder counts for the lightmaps
    EXPECT_EQ(MovingCasters(), 1);
    pCaster->ReleaseMovingRef();
    EXPECT_EQ(MovingCasters(), 1);
    pCaster->DropMovingRef();
    EXPECT_EQ(MovingCasters(), 0);

    pCaster->AddMovingRef();
    pCaster->Delete(); // a moving caster leaves the count when it is removed
    EXPECT_EQ(MovingCasters(), 0);
    pPlain->Delete();
}

TEST_F(Thing, AttachToKeepsAnExistingParent)
{
    CTestThing* pFirst = Place("first", 0, 1);
    CTestThing* pSecond = Place("second", 5, 1);
    CTestThing* pChild = Place("child", 0, 1);
    EXPECT_EQ(pChild->AttachTo(pFirst), pFirst);
    EXPECT_EQ(pChild->AttachTo(pSecond), pFirst);
    EXPECT_EQ(pSecond->m_aChildren.GetSize(), 0);
    EXPECT_EQ(pFirst->m_aChildren.GetSize(), 1);
    pChild->Detach();
    EXPECT_EQ(pChild->m_pParent, nullptr);
    EXPECT_EQ(pFirst->m_aChildren.GetSize(), 0);
    EXPECT_NE(pChild->m_pScheduleEntry, nullptr);
}

TEST_F(Thing, AMissileKeepsItsCreatorUntilTheyNoLongerOverlap)
{
    struct SCase
    {
        float fMissileX;
        bool bKeeps;
    };
    // Launcher of half size 2 at 0, missile of half size 1: the spheres touch at distance 3.
    const SCase aCases[] = {{0.0f, true}, {2.9f, true}, {3.0f, true}, {3.1f, false}, {50.0f, false}};
    for (const SCase& c : aCases)
    {
        CTestThing* pLauncher = Place("launcher", 0, 2);
        CTestThing* pMissile = Place("missile", c.fMissileX, 1, cbENTITY | cbMISSILE);
        pMissile->SetCreator(pLauncher);
        m_World.Tick(0.03);
        EXPECT_EQ(pMissile->m_pCreator != nullptr, c.bKeeps) << c.fMissileX;
        pMissile->Delete();
        pLauncher->Delete();
        m_World.Tick(0.03);
    }
}

TEST_F(Thing, CreatorSeparationLooksAtEveryEntityOfBothTrees)
{
    CTestThing* pLauncher = Place("launcher", 0, 1);
    CTestThing* pGun = Place("gun", 10, 1); // an entity attached to the launcher, far from it
    pGun->AttachTo(pLauncher);
    CTestThing* pMissile = Place("missile", 11, 1, cbENTITY | cbMISSILE);
    pMissile->SetCreator(pLauncher);
    m_World.Tick(0.03);
    EXPECT_EQ(pMissile->m_pCreator, pLauncher); // still inside the gun

    pMissile->m_vPosition = CVector3(30, 0, 0);
    m_World.Tick(0.03);
    EXPECT_EQ(pMissile->m_pCreator, nullptr);
}

TEST_F(Thing, ARemovedCreatorIsLetGo)
{
    CTestThing* pLauncher = Place("launcher", 0, 2);
    CTestThing* pMissile = Place("missile", 0, 1, cbENTITY | cbMISSILE);
    pMissile->SetCreator(pLauncher);
    pLauncher->Delete(); // the missile's reference keeps it parked
    EXPECT_TRUE(EventsStartingWith("delete").empty());
    m_World.Tick(0.03);
    EXPECT_EQ(pMissile->m_pCreator, nullptr);
    m_World.Tick(0.03);
    EXPECT_EQ(EventsStartingWith("delete"), std::vector<std::string>({"delete launcher"}));
}

TEST_F(Thing, IsUnrelatedFollowsAttachmentAndCreation)
{
    CTestThing* pTank = Place("tank", 0, 1);
    CTestThing* pTurret = Place("turret", 0, 1);
    pTurret->AttachTo(pTank);
    CTestThing* pShell = Place("shell", 5, 1); // created by the turret
    pShell->SetCreator(pTurret);
    CTestThing* pSpark = Place("spark", 5, 1); // attached to the shell
    pSpark->AttachTo(pShell);
    CTestThing* pStranger = Place("stranger", 9, 1);

    struct SCase
    {
        const CThing* pThing;
        const CThing* pSubject;
        bool bUnrelated;
    };
    const SCase aCases[] = {
        {pTank, pTurret, false},  // one attachment root
        {pTurret, pShell, false}, // the subject was created by the thing
        {pShell, pTurret, false}, // the thing was created by the subject
        {pTurret, pSpark, false}, // the subject's parent was created by the thing
        {pSpark, pTurret, false}, // the thing's parent was created by the subject
        {pTank, pShell, true},    // only ancestors count: the shell's creator is the tank's child
        {pShell, pTank, true},     {pStranger, pShell, true},
        {pShell, pStranger, true}, {pStranger, nullptr, true},
    };
    for (const SCase& c : aCases)
    {
        const CAgent* pRoot = c.pSubject != nullptr ? const_cast<CThing*>(c.pSubject)->GetRoot() : nullptr;
        EXPECT_EQ(c.pThing->IsUnrelated(c.pSubject, pRoot), c.bUnrelated)
            << static_cast<const CTestThing*>(c.pThing)->m_strName << " / "
            << (c.pSubject ? static_cast<const CTestThing*>(c.pSubject)->m_strName : "null");
    }
}

TEST_F(Thing, OnlyVisibleThingsAreRelitByTheTimer)
{
    CTestThing* pThing = Place("lit", 0, 1);
    SGridEntry entry = {};
    entry.m_nVisibleIndex = -1;
    pThing->m_pGridEntry = &entry;
    pThing->m_fRelightTimer = 0.01f;

    m_World.Tick(0.03); // timer ran out, but not visible
    EXPECT_EQ(s_nRelights, 0);

    entry.m_nVisibleIndex = 0;
    m_World.Tick(0.03);
    EXPECT_EQ(s_nRelights, 1);
    EXPECT_EQ(pThing->m_fRelightTimer, 1.0f);
    for (int i = 0; i < 10; ++i)
        m_World.Tick(0.03);
    EXPECT_EQ(s_nRelights, 1); // not before a second has passed

    pThing->SetLightingPaused(true);
    pThing->m_fRelightTimer = 0.0f;
    m_World.Tick(0.03);
    EXPECT_EQ(s_nRelights, 1);

    // Resuming while visible relights at once, without fading from the old level.
    pThing->m_fPrevLight = 0.1f;
    pThing->SetLightingPaused(false);
    EXPECT_EQ(s_nRelights, 2);
    EXPECT_EQ(pThing->m_fPrevLight, 0.5f);
    EXPECT_EQ(pThing->m_fRelightTimer, 1.0f);
    EXPECT_FALSE(pThing->m_dwFlags & (tfLIGHTING_PAUSED | tfLIGHTING_PENDING));

    // Resuming out of view only lets the timer run out.
    entry.m_nVisibleIndex = -1;
    pThing->SetLightingPaused(true);
    pThing->SetLightingPaused(false);
    EXPECT_EQ(s_nRelights, 2);
    EXPECT_EQ(pThing->m_fRelightTimer, 0.0f);
    pThing->m_pGridEntry = nullptr;
}
} // namespace
