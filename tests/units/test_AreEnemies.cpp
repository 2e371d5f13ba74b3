// Friend or foe: the animal and predator table, herds, lairs, hidden units and the player form.

#include "app/CApp.h"
#include "support/UnitTestGame.h"
#include "units/AreEnemies.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

namespace
{
class AreEnemiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_pKnight = m_Game.Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
        m_pOther = m_Game.Spawn("Aldor_Knight", 2, 62.0f, 60.0f);
        m_pWolf = m_Game.Spawn("Wolf", -1, 64.0f, 60.0f);
        m_pWolfTwo = m_Game.Spawn("Wolf", -1, 66.0f, 60.0f);
        m_pDeer = m_Game.Spawn("Wolf", -1, 68.0f, 60.0f);
        m_pDen = m_Game.Spawn("Wolf_Den", -1, 80.0f, 80.0f);
        ASSERT_TRUE(m_pKnight && m_pOther && m_pWolf && m_pWolfTwo && m_pDeer && m_pDen);
        ASSERT_TRUE(m_pDen->IsPredatorLair());
    }
    void TearDown() override { SetKind(m_pWolf, akPREDATOR); }

    // The sample data has no herbivore: a test turns the wolves' brain into one for a while. The
    // brain is shared, so every wolf changes with it.
    static void SetKind(CEntity* pAnimal, int nKind)
    {
        const_cast<SAIDescription*>(pAnimal->FindAIDescription())->m_nAnimalKind = nKind;
    }

    CUnitTestGame m_Game;
    CEntity* m_pKnight = nullptr;
    CEntity* m_pOther = nullptr;
    CEntity* m_pWolf = nullptr;
    CEntity* m_pWolfTwo = nullptr;
    CEntity* m_pDeer = nullptr;
    CEntity* m_pDen = nullptr;
};

TEST_F(AreEnemiesTest, AnimalsGoByTheirKindAndHerd)
{
    // Herds are the ownerless units' negative owner numbers: the two wolves share one.
    m_pDeer->m_nOwner = -3;
    struct SCase
    {
        const char* pszWhat;
        CEntity* pA;
        CEntity* pB;
        bool bPredators;  // expected with the brain a predator
        bool bHerbivores; // expected with the brain a herbivore
    };
    const SCase aCases[] = {
        {"unit, animal", m_pKnight, m_pWolf, true, false},
        {"animal, unit with AI", m_pWolf, m_pKnight, true, true},
        {"one herd", m_pWolf, m_pWolfTwo, false, false},
        {"other herds", m_pWolf, m_pDeer, true, false},
        {"other herds back", m_pDeer, m_pWolf, true, false},
        {"lair", m_pKnight, m_pDen, true, true},
        {"players", m_pKnight, m_pOther, true, true},
    };
    for (int nKind : {akPREDATOR, akHERBIVORE})
    {
        SetKind(m_pWolf, nKind);
        for (const SCase& c : aCases)
            EXPECT_EQ(AreEnemies(c.pA, c.pB), nKind == akPREDATOR ? c.bPredators : c.bHerbivores)
                << c.pszWhat << " kind " << nKind;
    }
}

TEST_F(AreEnemiesTest, AHiddenUnitIsNobodysEnemy)
{
    EXPECT_TRUE(AreEnemies(m_pKnight, m_pOther));
    EXPECT_TRUE(IsEnemyOfPlayer(1, m_pOther));
    m_pOther->m_dwEntityFlags |= efHIDDEN;
    EXPECT_FALSE(AreEnemies(m_pKnight, m_pOther));
    EXPECT_FALSE(AreEnemies(m_pOther, m_pKnight));
    EXPECT_FALSE(IsEnemyOfPlayer(1, m_pOther));
    m_pWolf->m_dwEntityFlags |= efHIDDEN;
    EXPECT_FALSE(AreEnemies(m_pKnight, m_pWolf));
    EXPECT_FALSE(IsEnemyOfPlayer(1, m_pWolf));
}

TEST_F(AreEnemiesTest, APlayersEnemiesAreOtherPlayersPredatorsAndLairs)
{
    EXPECT_FALSE(IsEnemyOfPlayer(1, nullptr));
    EXPECT_FALSE(IsEnemyOfPlayer(1, m_pKnight));
    EXPECT_TRUE(IsEnemyOfPlayer(1, m_pOther));
    EXPECT_FALSE(IsEnemyOfPlayer(-1, m_pOther));
    EXPECT_TRUE(IsEnemyOfPlayer(1, m_pWolf));
    EXPECT_TRUE(IsEnemyOfPlayer(1, m_pDen));
    SetKind(m_pWolf, akHERBIVORE);
    EXPECT_FALSE(IsEnemyOfPlayer(1, m_pWolf));
}
} // namespace
