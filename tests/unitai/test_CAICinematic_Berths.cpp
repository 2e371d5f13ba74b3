// A ship's berth at its host: the berth that holds it or the first free one, its place (the host's
// own when the host's model lacks the bone), and the mooring descent to the berth's height.

#include "app/CApp.h"
#include "things/CRefCounted.h"
#include "unitai/AnimPlaceTestGame.h"
#include "units/BehaviourCodes.h"
#include "units/CAIInfo.h"
#include "units/CUnitDescriptionManager.h"

#include <gtest/gtest.h>

namespace
{

class UnitBerths : public CAnimPlaceTestGame
{
protected:
    void SetUp() override
    {
        CAnimPlaceTestGame::SetUp();
        const CUnitDescriptionManager* pTypes = g_pApp->m_pUnitDescriptions;
        m_pHouseType =
            const_cast<SUnitDescription*>(pTypes->GetDescription(pTypes->GetIndexByName("Aldor_House")));
        ASSERT_NE(m_pHouseType, nullptr);
        m_aSavedBerths = m_pHouseType->m_aBerths;
        // Bones no model has: the berths lie at the house's own place.
        m_pHouseType->m_aBerths = {{0x7FFF0001, 0, 0}, {0x7FFF0002, 0, 0}};
    }
    void TearDown() override
    {
        if (m_pHouseType != nullptr)
            m_pHouseType->m_aBerths = m_aSavedBerths;
        CAnimPlaceTestGame::TearDown();
    }
    static void SetHost(CAICinematic& ai, CEntity* pHost)
    {
        AddRefTo(pHost);
        ReleaseRef(ai.m_pHost);
        ai.m_pHost = pHost;
    }

    SUnitDescription* m_pHouseType = nullptr;
    std::vector<SBerthDescription> m_aSavedBerths;
};

TEST_F(UnitBerths, AShipTakesTheBerthThatHoldsItElseTheFirstFreeOne)
{
    CEntity* pHouse = m_World.Spawn("Aldor_House", -1, 40.0f, 40.0f, 0.0f);
    CEntity* pShip = Spawn("TestBalloon", 20.0f, 20.0f);
    CEntity* pOtherShip = Spawn("TestBalloon", 24.0f, 20.0f);
    ASSERT_TRUE(pHouse != nullptr && pShip != nullptr && pOtherShip != nullptr);
    CAIInfo* pLinks = pHouse->GetAIInfo();
    ASSERT_NE(pLinks, nullptr);
    ASSERT_EQ(pLinks->GetBerthCount(), 2);
    CAICinematic& ai = AI(pShip);

    EXPECT_EQ(ai.GetBerthIndex(), -1) << "no host";
    EXPECT_EQ(ai.GetBerthApproachPoint().x, 0.0f);
    SetHost(ai, pHouse);
    EXPECT_EQ(ai.GetBerthIndex(), 0);
    pLinks->SetBerthShip(0, pOtherShip);
    EXPECT_EQ(ai.GetBerthIndex(), 1);
    pLinks->SetBerthShip(1, pShip);
    EXPECT_EQ(ai.GetBerthIndex(), 1);
    pLinks->SetBerthShip(1, pOtherShip);
    EXPECT_EQ(ai.GetBerthIndex(), -1) << "every berth taken";
    pLinks->SetBerthShip(1, nullptr);
    const CVector3 vBerth = ai.GetBerthApproachPoint();
    EXPECT_FLOAT_EQ(vBerth.x, pHouse->m_vOrigin.x);
    EXPECT_FLOAT_EQ(vBerth.y, pHouse->m_vOrigin.y);
    pLinks->SetBerthShip(0, nullptr);
    SetHost(ai, nullptr);
}

TEST_F(UnitBerths, AMooringShipGoesDownToItsBerthAndArrivesThere)
{
    CEntity* pHouse = m_World.Spawn("Aldor_House", -1, 40.0f, 40.0f, 0.0f);
    CEntity* pShip = Spawn("TestBalloon", 20.0f, 20.0f);
    ASSERT_TRUE(pHouse != nullptr && pShip != nullptr);
    CAICinematic& ai = AI(pShip);
    SetHost(ai, pHouse);
    const float fBerth = ai.GetBerthApproachPoint().z;
    ai.m_tubBehaviour = tubIN_BERTH;

    // At its altitude over the berth: phase 4 descends, where phase 0 holds.
    const float fAltitude = fBerth + ai.m_Values.m_fAltitude;
    struct SCase
    {
        int nPhase;
        bool bDescends;
    };
    for (const SCase& c : {SCase{0, false}, SCase{4, true}})
    {
        ai.m_nBerthPhase = c.nPhase;
        ai.m_fVerticalSpeed = 0.0f;
        const CVector3 vAt(20.0f, 20.0f, fAltitude + pShip->m_fOriginHeight);
        ai.m_vPosition = vAt;
        ai.UpdateFlight(vAt, nullptr, 0.1f);
        EXPECT_EQ(ai.m_fVerticalSpeed < 0.0f, c.bDescends) << "phase " << c.nPhase;
        EXPECT_EQ(ai.m_tubBehaviour, tubIN_BERTH);
    }

    // Phase 3 at the berth's height: the ship has arrived and lies moored (phase 4), ready to load.
    ai.m_nBerthPhase = 3;
    ai.m_fVerticalSpeed = 0.0f;
    const CVector3 vDown(20.0f, 20.0f, fBerth);
    ai.m_vPosition = vDown;
    ai.UpdateFlight(vDown, nullptr, 0.1f);
    EXPECT_EQ(ai.m_tubBehaviour, tubIN_BERTH);
    EXPECT_EQ(ai.m_nBerthPhase, 4);
    SetHost(ai, nullptr);
}

} // namespace
