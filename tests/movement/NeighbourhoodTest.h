#pragma once

// The fixture of the corridor and turning tests: one clear flat square for the whole suite, a
// knight of player 1 at (10, 10) whose near-obstacle list the test fills, and the things a test
// spawns, taken out of the world after it. The list's records hold no references: the test's
// entities outlive it.

#include "core/CDynArray.h"
#include "movement/MovementFixtures.h"
#include "movement/SNearObstacle.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

#include <vector>

class CNeighbourhoodTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_pWorld = new MovementFixtures::CMovementWorld(); }
    static void TearDownTestSuite()
    {
        delete s_pWorld;
        s_pWorld = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_pWorld->Started());
        m_pUnit = Spawn("Aldor_Knight", 1, 10.0f, 10.0f);
        ASSERT_NE(m_pUnit, nullptr);
        ASSERT_NE(m_pUnit->GetBrain(), nullptr);
    }
    void TearDown() override
    {
        for (SNearObstacle& record : m_aObstacles)
            record.m_pEntity = nullptr;
        for (CEntity* pEntity : m_aSpawned)
            if (!pEntity->IsRemoved())
                pEntity->RemoveFromWorld();
    }

    CEntity* Spawn(const char* pszType, int nPlayer, float x, float y, float fHeading = 0.0f)
    {
        CEntity* pEntity = s_pWorld->Spawn(pszType, nPlayer, x, y, fHeading);
        if (pEntity != nullptr)
            m_aSpawned.push_back(pEntity);
        return pEntity;
    }
    CEntity* SpawnDeck(float x, float y)
    {
        CEntity* pDeck = s_pWorld->SpawnDeck(x, y);
        if (pDeck != nullptr)
            m_aSpawned.push_back(pDeck);
        return pDeck;
    }
    void AddRect(const SRect2D& rect, uint8_t bTarget = 0, uint8_t bPassable = 0, uint8_t bGaveWay = 0)
    {
        m_aObstacles.Add(SNearObstacle{nullptr, rect, bTarget, bPassable, bGaveWay});
    }
    void AddEntity(CEntity* pEntity) { m_aObstacles.Add(SNearObstacle{pEntity, {}, 0, 0, 0}); }

    static inline MovementFixtures::CMovementWorld* s_pWorld = nullptr;
    CEntity* m_pUnit = nullptr;
    CDynArray<SNearObstacle> m_aObstacles{10};
    std::vector<CEntity*> m_aSpawned;
};
