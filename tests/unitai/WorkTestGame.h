#pragma once

// The set-up of the work behaviour tests: the movement tests' clear square with generals for the
// players, workers, and the map events the local player's units raise (recorded, and the host put
// back at the end).

#include "app/CApp.h"
#include "movement/MovementFixtures.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "support/UnitLifeRelay.h"
#include "things/CRefCounted.h"
#include "unitai/CAICinematic.h"
#include "unitai/OrderTargets.h"
#include "unitai/SAIOrder.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "units/UnitLife.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <vector>

class CWorkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_World.Started());
        s_aEvents.clear();
    }

    CAIRivalManager& Rivals() { return *m_World.m_Game.m_pApp->m_pWorld->m_pAIRivalManager; }
    CAIGeneral& General(int nPlayer) { return *Rivals().GetOrCreateGeneral(nPlayer, 1); }
    int Local() const { return UnitLife::GetLocalPlayer(); }
    int TypeOf(const char* pszType)
    {
        return m_World.m_Game.m_pApp->m_pUnitDescriptions->GetIndexByName(pszType);
    }
    SUnitDescription* Description(const char* pszType)
    {
        return const_cast<SUnitDescription*>(
            m_World.m_Game.m_pApp->m_pUnitDescriptions->FindDescription(pszType));
    }

    CEntity* Spawn(const char* pszType, int nPlayer, float x, float y)
    {
        return m_World.Spawn(pszType, nPlayer, x, y);
    }
    // A worker of the player and its AI.
    CAICinematic& Worker(int nPlayer, float x, float y)
    {
        CEntity* pWorker = Spawn("Aldor_Worker", nPlayer, x, y);
        EXPECT_NE(pWorker, nullptr);
        return *pWorker->GetAICinematic();
    }
    // The order on the entity queued (the queue holds its own reference) and started as the order
    // entry starts it, without the entry's reach test: these tests are about what follows.
    static void Order(CAICinematic& ai, int nCode, CEntity* pEntity)
    {
        SAIOrder order;
        order.m_tub = nCode;
        order.m_pEntity = pEntity;
        order.m_Target = OrderTargets::GetNavPosition(*pEntity);
        const bool bFirst = ai.GetOrders().IsEmpty();
        AddRefTo(pEntity);
        ASSERT_GE(ai.m_aBehaviorPhase.Append(order), 0);
        if (bFirst)
        {
            ASSERT_EQ(ai.StartOrder(&order), 1);
        }
    }
    static void StartHarvest(CAICinematic& ai, CEntity* pSource) { Order(ai, tubHARVEST, pSource); }

    // Behind the life door while the test runs, after the world was made: the map events are recorded.
    class CEventWatch final : public CUnitLifeRelay
    {
    public:
        void RaiseMapEvent(CEntity*, int nCode) override { s_aEvents.push_back(nCode); }
    };

    static inline std::vector<int> s_aEvents;
    MovementFixtures::CMovementWorld m_World;
    CEventWatch m_EventWatch;
};
