// The object component in the started sample game: when its spawns are due, what it makes of a
// unit type, an effect or a name the table lacks, and what it holds and destroys.

#include "app/CApp.h"
#include "core/SBoundingBox.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSetting.h"
#include "effects/CFireSettings.h"
#include "effects/CObjectFX.h"
#include "effects/CObjectFXSetting.h"
#include "effects/CTorch.h"
#include "support/UnitTestGame.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
class ObjectFX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_Game.SetGameTime(100.0);
        m_pObject = new CObjectFXSetting;
        m_pObject->m_strObjectName = "TestRock";
        m_pObject->m_nNumber = 3;
        m_pObject->m_fLifeTime = 2.0f;
        m_Setting.m_aComponents.Add(m_pObject);
        m_Torch.m_pSetting = &m_Setting;
        m_Torch.m_pFire = &m_Fire;
        m_Torch.m_vDirection = CVector3(0, 0, 1);
        m_Torch.m_vUp = CVector3(1, 0, 0);
        m_Torch.m_vPosition = Ground(60, 60);
    }

    CVector3 Ground(float x, float y)
    {
        return CVector3(x, y, m_Game.m_pApp->m_pWorld->SurfaceHeightAt(CVector3(x, y, 0.0f)));
    }
    CObjectFX* StartObjects()
    {
        auto* pObjects = new CObjectFX(&m_Torch);
        pObjects->Start(0);
        return pObjects;
    }
    // The rocks within 10 of the torch.
    std::vector<CEntity*> Rocks()
    {
        const int nRock = m_Game.m_pApp->m_pUnitDescriptions->GetIndexByName("TestRock");
        std::vector<CEntity*> a;
        SBoundingBox box;
        box.AddCube(m_Torch.m_vPosition, 10.0f);
        CThingQuery query(box, GRID_KEY_MAIN);
        while (CThing* pThing = query.Next(cbENTITY))
            if (static_cast<CEntity*>(pThing)->m_nType == nRock && !pThing->IsRemoved())
                a.push_back(static_cast<CEntity*>(pThing));
        return a;
    }
    int FiresNear()
    {
        int n = 0;
        SBoundingBox box;
        box.AddCube(m_Torch.m_vPosition, 10.0f);
        CThingQuery query(box, GRID_KEY_MAIN);
        while (CThing* pThing = query.Next(cbFIRE))
            n += pThing->IsRemoved() ? 0 : 1;
        return n;
    }
    // Updates in steps of 0.05 s from 100 s; the times at which the spawn count rose, and whether
    // the component was still alive at the end.
    std::vector<double> SpawnTimes(CObjectFX* pObjects, double dUntil, bool& bAlive)
    {
        std::vector<double> a;
        bAlive = true;
        for (int i = 0; bAlive && 100.0 + 0.05 * i <= dUntil; ++i)
        {
            m_Game.SetGameTime(100.0 + 0.05 * i);
            const int nBefore = pObjects->m_nSpawned;
            bAlive = pObjects->Update();
            if (bAlive && pObjects->m_nSpawned > nBefore)
                a.push_back(100.0 + 0.05 * i);
        }
        return a;
    }

    CUnitTestGame m_Game;
    CFireSetting m_Setting{"test\\objects.fir"};
    CObjectFXSetting* m_pObject = nullptr; // the setting's
    CFire m_Fire;
    CTorch m_Torch;
};
} // namespace

// "Number" 3 over a "LifeTime" of 2 spawns at 0, 1 and 2 s; persistent rocks stay when the
// component has ended, each with a heading of its own and no tilt whatever "StartDeviation" says.
TEST_F(ObjectFX, ThreeSpawnsOverTwoSecondsOfPersistentRocksWithRandomHeadings)
{
    m_pObject->m_bPersistent = true;
    m_pObject->m_bMoveWithFX = false;
    m_pObject->m_fStartDeviation = 0.5f;
    m_pObject->m_fStartRadius = 2.0f;
    CObjectFX* pObjects = StartObjects();
    bool bAlive = true;
    const std::vector<double> aTimes = SpawnTimes(pObjects, 101.95, bAlive);
    ASSERT_EQ(aTimes.size(), 2u);
    EXPECT_NEAR(aTimes[0], 100.0, 1e-6);
    EXPECT_NEAR(aTimes[1], 101.0, 1e-6);
    m_Game.SetGameTime(102.0);
    EXPECT_FALSE(pObjects->Update()) << "all made and nothing held: the component ends";
    EXPECT_EQ(m_Torch.GetRuntimes(CTorch::rlOBJECT), nullptr);

    const std::vector<CEntity*> aRocks = Rocks();
    ASSERT_EQ(aRocks.size(), 3u);
    for (const CEntity* pRock : aRocks)
    {
        EXPECT_NE(pRock->m_dwEntityFlags & efFROM_OBJECT_COMPONENT, 0u);
        EXPECT_NE(pRock->m_dwEntityFlags & efOBJECT_COMPONENT_MARK, 0u);
        EXPECT_EQ(pRock->m_pParent, nullptr);
        EXPECT_NEAR(pRock->m_mOrientation.m22, 1.0f, 1e-5f) << "upright";
    }
    EXPECT_NE(aRocks[0]->m_mOrientation.m00, aRocks[1]->m_mOrientation.m00);
    EXPECT_NE(aRocks[1]->m_mOrientation.m00, aRocks[2]->m_mOrientation.m00);
}

// "Number" 0 makes nothing and ends at once; a type the table lacks is not counted, is tried again
// at every update and leaves the loop at once, and the component ends with its life time.
TEST_F(ObjectFX, NoNumberEndsAndAnUnknownTypeIsRetriedUntilTheLifeTimeEnds)
{
    m_pObject->m_nNumber = 0;
    EXPECT_FALSE(StartObjects()->Update());

    m_pObject->m_nNumber = 3;
    m_pObject->m_strObjectName = "NoSuchType";
    CObjectFX* pObjects = StartObjects();
    bool bAlive = true;
    EXPECT_TRUE(SpawnTimes(pObjects, 101.9, bAlive).empty());
    EXPECT_TRUE(bAlive);
    EXPECT_EQ(pObjects->m_nSpawned, 0);
    m_Game.SetGameTime(102.0);
    EXPECT_FALSE(pObjects->Update());
    EXPECT_TRUE(Rocks().empty());
}

// A unit that moves with the effect is held: the torch's stop destroys it, and the component,
// holding nothing, ends once its spawns are made.
TEST_F(ObjectFX, AHeldUnitIsDestroyedByTheStop)
{
    m_pObject->m_nNumber = 1;
    m_pObject->m_fLifeTime = 10.0f;
    // The rock hangs on the fire, so the fire is one of the world's.
    CFire* pFire = m_Game.m_pApp->m_pWorld->m_pFireManager->CreateFire(
        m_Game.m_pApp->m_pFireSettings->GetIndex("Fire\\CampFire.fir"), 0, m_Torch.m_vPosition,
        CVector3(0, 0, 1), CVector3(1, 0, 0), nullptr, nullptr, nullptr, 0.5f, 0.0f, -1.0f, 0, 0, nullptr);
    ASSERT_NE(pFire, nullptr);
    m_Torch.m_pFire = pFire;
    CObjectFX* pObjects = StartObjects();
    EXPECT_TRUE(pObjects->Update());
    ASSERT_NE(pObjects->m_pObject, nullptr);
    CThing* pRock = pObjects->m_pObject;
    EXPECT_EQ(pRock->m_pParent, pFire) << "a unit without AI that moves with the effect hangs on it";
    pRock->AddRef();
    EXPECT_EQ(Rocks().size(), 1u);
    pObjects->Stop();
    EXPECT_TRUE(pRock->IsRemoved());
    pRock->Release();
    EXPECT_EQ(pObjects->m_pObject, nullptr);
    EXPECT_FALSE(pObjects->Update());
}

// An effect spawn is counted whether or not the effect exists; "UpsideDown" turns its direction.
TEST_F(ObjectFX, EffectSpawnsAreCountedAndUpsideDownTurnsThem)
{
    m_pObject->m_strObjectName = "";
    m_pObject->m_nNumber = 1;
    m_pObject->m_nEffect = -1;
    CObjectFX* pNone = StartObjects();
    const int nFires = FiresNear();
    EXPECT_FALSE(pNone->Update());
    EXPECT_EQ(FiresNear(), nFires);

    m_pObject->m_nEffect = m_Game.m_pApp->m_pFireSettings->GetIndex("Fire\\Sparks.fir");
    m_pObject->m_bUpsideDown = true;
    CObjectFX* pSparks = StartObjects();
    EXPECT_FALSE(pSparks->Update());
    EXPECT_EQ(FiresNear(), nFires + 1);
}
