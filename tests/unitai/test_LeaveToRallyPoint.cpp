// A house's newborn walks out to the house's rally point: round a wall by its path, and onto a deck
// when the rally point lies over one.

#include "app/CApp.h"
#include "movement/MovementFixtures.h"
#include "navigation/CAIMap.h"
#include "unitai/CAICinematic.h"
#include "unitai/OrderTargets.h"
#include "units/BehaviourCodes.h"
#include "units/CCradle.h"
#include "units/CEntity.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace
{
using namespace MovementFixtures;

// The sample house's rally point lies 30.5 ahead of its centre.
constexpr float RALLY_AHEAD = 30.5f;

class LeaveToRallyPoint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_World.Started());
        m_World.m_Game.m_pApp->m_pWorld->m_bQuickBuild = true;
    }
    void TearDown() override
    {
        if (m_World.Started())
            m_World.m_Game.m_pApp->m_pWorld->m_bQuickBuild = false;
    }
    // A thing that stands in the navigation map as the scenery's do.
    CEntity* SpawnInMap(const char* pszType, int nPlayer, float x, float y, float fHeading = 0.0f)
    {
        CEntity* pThing = m_World.Spawn(pszType, nPlayer, x, y, fHeading);
        EXPECT_NE(pThing, nullptr) << pszType;
        if (pThing != nullptr)
            g_pApp->m_pWorld->GetHost()->RegisterInAIMap(pThing, false);
        return pThing;
    }
    // Runs the house and its products for the seconds in steps of 0.05.
    void Run(CEntity& house, float fSeconds)
    {
        for (int i = 0; i < static_cast<int>(fSeconds * 20.0f + 0.5f); ++i)
        {
            house.Update(STEP, STEP);
            const CEntityDataVector& products = house.m_pCradle->GetProducts();
            for (int k = 0; k < products.GetSize(); ++k)
                products.GetAt(k)->Update(STEP, STEP);
        }
    }

    static constexpr float STEP = 0.05f;
    CMovementWorld m_World;
};

TEST_F(LeaveToRallyPoint, NewbornsWalkRoundTheWallAndStandAtTheRallyPoint)
{
    // The L of the movement fixtures moved 20 along both axes; the house stands inside it, facing
    // the y leg, and its rally point lies beyond that leg: the way goes round the leg's southern end.
    for (const auto& [x, y, fHeading] : {std::tuple{42.0f, 60.0f, 0.0f}, std::tuple{54.0f, 60.0f, 0.0f},
                                         std::tuple{58.5f, 52.5f, 90.0f}, std::tuple{58.5f, 40.5f, 90.0f}})
        ASSERT_NE(SpawnInMap("TestWall", -1, x, y, fHeading), nullptr);
    CEntity* pHouse = SpawnInMap("Aldor_House", 0, 34.0f, 46.0f);
    ASSERT_TRUE(pHouse != nullptr && pHouse->m_pCradle != nullptr);
    const SPoint2D rally{34.0f + RALLY_AHEAD, 46.0f};

    // Long enough for the house's last newborn to walk there too.
    Run(*pHouse, 40.0f);
    const CEntityDataVector& products = pHouse->m_pCradle->GetProducts();
    ASSERT_GE(products.GetSize(), 2);
    float fLowest = 1000.0f;
    for (int k = 0; k < products.GetSize(); ++k)
    {
        const CEntity* pWorker = products.GetAt(k);
        SCOPED_TRACE(k);
        fLowest = std::fmin(fLowest, pWorker->m_vOrigin.y);
        // Past the wall, near the rally point.
        EXPECT_GT(pWorker->m_vOrigin.x, 60.0f);
        EXPECT_LT(std::hypot(pWorker->m_vOrigin.x - rally.x, pWorker->m_vOrigin.y - rally.y), 6.0f);
    }
    // The first to arrive stands there guarding.
    EXPECT_EQ(products.GetAt(0)->GetAICinematic()->m_tubBehaviour, tubPATROL_STAY);
}

TEST_F(LeaveToRallyPoint, ARallyPointOverADeckIsAPlaceOnTheDeck)
{
    CEntity* pHouse = SpawnInMap("Aldor_House", 0, 14.0f, 30.0f);
    // A ramp under the rally point, its low end towards the house.
    CEntity* pRamp = SpawnInMap("TestRamp", -1, 14.0f + RALLY_AHEAD, 30.0f);
    CEntity* pWorker = m_World.Spawn("Aldor_Worker", 0, 17.0f, 29.0f);
    ASSERT_TRUE(pHouse != nullptr && pRamp != nullptr && pWorker != nullptr &&
                pWorker->GetAICinematic() != nullptr);
    CAIMap* pMap = OrderTargets::GetAIMap();
    ASSERT_NE(pMap, nullptr);
    pMap->LinkEntitySurfaces();
    ASSERT_EQ(pMap->GetNavPoint({14.0f + RALLY_AHEAD, 30.0f}).m_nOwner, static_cast<int32_t>(pRamp->m_dwId));

    CAICinematic& ai = *pWorker->GetAICinematic();
    ai.SetNewBehaviorOnEntity(tubOUT_BIRTHHOUSE, pHouse, false, 0, 0);
    ASSERT_EQ(ai.m_tubBehaviour, tubOUT_BIRTHHOUSE);
    ai.CompleteBehaviour();
    EXPECT_EQ(ai.m_tubBehaviour, tubPATROL_TO_POINT);
    EXPECT_EQ(ai.m_ActionPoint.m_nOwner, static_cast<int32_t>(pRamp->m_dwId));
    EXPECT_GT(ai.m_ActionPoint.z, 0.5f);
}
} // namespace
