// Units made in the running game: "CreateEntity" at the point under the cursor, the request a
// network client sends instead, and the grids a unit of a player enters and leaves.

#include "AppTestEnvironment.h"

#include "control/CCamera.h"
#include "control/CCursor.h"
#include "core/CConsole.h"
#include "landscape/CLandscape.h"
#include "net/CNetClient.h"
#include "net/CNetworkManager.h"
#include "net/NetMessages.h"
#include "render/CModel.h"
#include "render/D3DWrapper.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
class AppCreation : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
    }

    // The entities of the type near the point that are not scenery.
    std::vector<CEntity*> Near(const CVector3& vPoint, int nType)
    {
        std::vector<CEntity*> aFound;
        SBoundingBox box;
        box.m_vMin = vPoint - CVector3(5.0f, 5.0f, 1000.0f);
        box.m_vMax = vPoint + CVector3(5.0f, 5.0f, 1000.0f);
        CThingQuery query(box, GRID_KEY_MAIN);
        while (CThing* pThing = query.Next(cbENTITY))
        {
            CEntity* pEntity = static_cast<CEntity*>(pThing);
            if (pEntity->m_nType == nType && (pEntity->m_dwEntityFlags & efSCENERY) == 0)
                aFound.push_back(pEntity);
        }
        return aFound;
    }

    // A unit of the type made for the player on the ground at (x, y) through the creation command.
    CEntity* CreateOnGroundAt(const char* pszType, int nPlayer, float x, float y)
    {
        CVector3 vPlace(x, y, 0.0f);
        vPlace.z = m_pApp->m_pWorld->m_pLandscape->GetHeight(vPlace);
        return CreateEntityOnGround(pszType, nPlayer, vPlace);
    }
};

TEST_F(AppCreation, CreateEntityPutsAUnitUnderTheCursor)
{
    ASSERT_TRUE(Start());
    const CLandscape& landscape = *m_pApp->m_pWorld->m_pLandscape;
    CVector3 vTarget(412.0f, 377.0f, 0.0f);
    vTarget.z = landscape.GetHeight(vTarget);
    LookDownAt(vTarget);

    // The pick meets the ground (or a thing standing there) on the line through the middle.
    CVector3 vPoint;
    CThing* pHit = nullptr;
    ASSERT_TRUE(m_pApp->m_pCursor->Pick(&vPoint, nullptr, &pHit, false, false, nullptr));
    EXPECT_EQ(pHit, nullptr);
    EXPECT_NEAR((vPoint - vTarget).Length(), 0.0f, 0.05f);

    const int nBox = m_pApp->m_pUnitDescriptions->GetIndexByName("Box");
    ASSERT_GE(nBox, 0);
    // What the command picks: the ground or a thing standing there.
    ASSERT_TRUE(m_pApp->m_pCursor->Pick(&vPoint, nullptr, nullptr, false, true, nullptr));
    m_pApp->m_pConsole->Execute("Debug 1");
    m_pApp->m_pConsole->Execute("CreateEntity Box 1");
    const std::vector<CEntity*> aMade = Near(vPoint, nBox);
    ASSERT_EQ(aMade.size(), 1u);
    CEntity* pBox = aMade[0];
    // Its base stands on the picked point, turned about the vertical only.
    const float fBase = pBox->GetCurrentModel()->GetBaseOffset();
    EXPECT_NEAR((pBox->m_vOrigin + pBox->m_mOrientation.GetRow(2) * fBase - vPoint).Length(), 0.0f, 0.15f);
    EXPECT_NEAR(pBox->m_mOrientation.GetRow(2).z, 1.0f, 1e-5f);
    EXPECT_NE(pBox->m_dwId, 0u);
}

TEST_F(AppCreation, AClientSendsTheRequestAndMakesNothing)
{
    ASSERT_TRUE(Start());
    CNetworkManager& network = *m_pApp->m_pNetworkManager;
    ASSERT_EQ(network.m_pClient, nullptr);
    network.m_pClient = new CNetClient;
    const int nCount = m_pApp->m_pWorld->m_pThingGrid->GetThingCount();
    const CVector3 vPlace(100.5f, 200.25f, -3.0f);
    EXPECT_EQ(CreateEntityOnGround("Box", 2, vPlace), nullptr);
    EXPECT_EQ(CreateEntityOnGround("NoSuchUnit", 2, vPlace), nullptr);
    Frames(1);
    EXPECT_EQ(m_pApp->m_pWorld->m_pThingGrid->GetThingCount(), nCount);

    const auto& aOutbox = network.m_pClient->GetOutbox();
    ASSERT_EQ(aOutbox.size(), 1u);
    EXPECT_EQ(aOutbox[0].m_nType, MSG_CREATE_ENTITY_ON_GROUND);
    EXPECT_TRUE(aOutbox[0].m_bGuaranteed);
    const auto aExpected =
        BuildCreateEntityOnGround(m_pApp->m_pUnitDescriptions->GetIndexByName("Box"), 2, vPlace);
    ASSERT_EQ(aOutbox[0].m_aBytes.size(), aExpected.size());
    // The session fills the header: guaranteed, the type, a client's sender slot 255, to the host.
    const uint8_t aHeader[8] = {1, MSG_CREATE_ENTITY_ON_GROUND, 255, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(aOutbox[0].m_aBytes.data(), aHeader, 8), 0);
    EXPECT_EQ(std::memcmp(aOutbox[0].m_aBytes.data() + 8, aExpected.data() + 8, aExpected.size() - 8), 0);
    delete network.m_pClient;
    network.m_pClient = nullptr;
}

TEST_F(AppCreation, AUnitOfAPlayerIsInItsGridsUntilItGoes)
{
    ASSERT_TRUE(Start());
    CWorld& world = *m_pApp->m_pWorld;
    CEntity* pBox = CreateOnGroundAt("Box", 1, 300.0f, 300.0f);
    ASSERT_NE(pBox, nullptr);
    EXPECT_TRUE(pBox->m_dwPlayerGridFlags & tfREGISTERED);
    EXPECT_EQ(pBox->m_nPlayerGridKey, 1);
    EXPECT_TRUE(pBox->m_dwMobileGridFlags & tfREGISTERED);
    CThingGrid* pPlayerGrid = world.GetThingGrid(1, false);
    ASSERT_NE(pPlayerGrid, nullptr);
    const int nInGrid = pPlayerGrid->GetThingCount();

    const int nRefs = pBox->GetRefCount();
    pBox->SetTeamNumber(4);
    EXPECT_EQ(pBox->m_nPlayerGridKey, 4);
    EXPECT_EQ(pPlayerGrid->GetThingCount(), nInGrid - 1);
    // The new owner's general holds the box.
    EXPECT_EQ(pBox->GetRefCount(), nRefs + 1);

    // It walks in every grid it is in.
    CVector3 vThere(340.0f, 310.0f, 0.0f);
    vThere.z = world.m_pLandscape->GetHeight(vThere);
    pBox->ApplyPlacement(vThere, pBox->m_mOrientation);
    for (int32_t nKey : {GRID_KEY_MAIN, GRID_KEY_MOBILE, 4})
    {
        SBoundingBox box;
        box.m_vMin = vThere - CVector3(1.0f, 1.0f, 100.0f);
        box.m_vMax = vThere + CVector3(1.0f, 1.0f, 100.0f);
        CThingQuery query(box, nKey);
        bool bFound = false;
        while (CThing* pThing = query.Next(cbENTITY))
            bFound |= pThing == pBox;
        EXPECT_TRUE(bFound) << nKey;
    }

    pBox->Destroy();
    Frames(2);
    EXPECT_EQ(world.GetThingGrid(4, false)->GetThingCount(), 0);
}

// A knight's banner is found through its knight: it stays out of the unit and player grids while it
// hangs on the knight, and enters them once it is let go.
TEST_F(AppCreation, APartOfAUnitWithAnAIIsInTheMainGridOnly)
{
    ASSERT_TRUE(Start());
    CEntity* pKnight = CreateOnGroundAt("Aldor_Knight", 1, 300.0f, 300.0f);
    ASSERT_NE(pKnight, nullptr);
    CEntity* pBanner = nullptr;
    for (int i = 0; i < pKnight->m_aChildren.GetSize(); ++i)
        if (pKnight->m_aChildren[i]->HasClassBits(cbENTITY))
            pBanner = static_cast<CEntity*>(pKnight->m_aChildren[i]);
    ASSERT_NE(pBanner, nullptr);
    ASSERT_EQ(pBanner->GetAICinematic(), nullptr);
    EXPECT_TRUE(pKnight->m_dwMobileGridFlags & tfREGISTERED);
    EXPECT_TRUE(pKnight->m_dwPlayerGridFlags & tfREGISTERED);
    EXPECT_TRUE(pBanner->m_dwFlags & tfREGISTERED);
    EXPECT_FALSE(pBanner->m_dwMobileGridFlags & tfREGISTERED);
    EXPECT_FALSE(pBanner->m_dwPlayerGridFlags & tfREGISTERED);

    pBanner->Detach(true);
    EXPECT_TRUE(pBanner->m_dwMobileGridFlags & tfREGISTERED);
    EXPECT_TRUE(pBanner->m_dwPlayerGridFlags & tfREGISTERED);
}
} // namespace
