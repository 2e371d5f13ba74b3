// The unit AI's debug column: nothing for a unit inside a host (its host shows one), the chief's
// line only for a unit whose player has a general on this machine, and a unit that cannot move
// showing a top speed of 0.00.

#include "app/CApp.h"
#include "core/CMatrix3.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
class UnitAIOverlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_Game.ClearArea(60.0f, 60.0f, 30.0f);
    }
    CAIRivalManager& Rivals() { return *m_Game.m_pApp->m_pWorld->m_pAIRivalManager; }
    static bool HasLineStarting(const std::vector<std::string>& aLines, const std::string& strStart)
    {
        return std::any_of(aLines.begin(), aLines.end(),
                           [&](const std::string& strLine) { return strLine.rfind(strStart, 0) == 0; });
    }

    CUnitTestGame m_Game;
};

TEST_F(UnitAIOverlay, AUnitInsideAHostShowsNothingAndATowerCannotMove)
{
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 1, 40.0f, 60.0f);
    ASSERT_TRUE(pKnight != nullptr && pKnight->GetAICinematic() != nullptr);
    Rivals().Update(0.0f);
    // The codes of a unit sitting in a house, a factory, a vehicle, a gunner place or a ship.
    CAICinematic& ai = *pKnight->GetAICinematic();
    const int nOwn = ai.m_tubBehaviour;
    EXPECT_TRUE(ai.HasDebugOverlay());
    for (int nCode : {1, 2, 3, 4, 6, 7, 58})
    {
        ai.m_tubBehaviour = nCode;
        EXPECT_FALSE(ai.HasDebugOverlay()) << nCode;
    }
    ai.m_tubBehaviour = nOwn;

    CEntity* pTower = Rivals().CreateUnit("TestGunnerTower", CEntity::OnGround(CVector3(60.0f, 60.0f, 0.0f)),
                                          CMatrix3(), 1);
    ASSERT_TRUE(pTower != nullptr && pTower->GetAICinematic() != nullptr);
    EXPECT_TRUE(pTower->GetAICinematic()->HasDebugOverlay());
    // A tower has no gears to move with.
    const std::vector<std::string> aLines = pTower->GetAICinematic()->MakeDebugLines();
    ASSERT_FALSE(aLines.empty());
    EXPECT_EQ(aLines.back(), "Max speed = 0.00");
}

TEST_F(UnitAIOverlay, TheChiefsLineNeedsAGeneralOnThisMachine)
{
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 3, 50.0f, 60.0f);
    CEntity* pWolf = m_Game.Spawn("Wolf", -1, 70.0f, 60.0f);
    ASSERT_TRUE(pKnight != nullptr && pKnight->GetAICinematic() != nullptr && pWolf != nullptr &&
                pWolf->GetAICinematic() != nullptr);
    Rivals().Update(0.0f);
    ASSERT_NE(Rivals().GetGeneral(3), nullptr);

    const std::vector<std::string> aKnight = pKnight->GetAICinematic()->MakeDebugLines();
    EXPECT_TRUE(HasLineStarting(aKnight, "CommanderName == cn"));
    EXPECT_TRUE(HasLineStarting(aKnight, "m_tubBehaviour == tub"));
    EXPECT_TRUE(HasLineStarting(aKnight, "m_aBehaviorPhase.GetSize() = "));
    // A walker's top speed, in kilometres an hour.
    EXPECT_TRUE(HasLineStarting(aKnight, "Max speed = "));
    EXPECT_NE(aKnight.back(), "Max speed = 0.00");
    EXPECT_FALSE(HasLineStarting(pWolf->GetAICinematic()->MakeDebugLines(), "CommanderName"));

    m_Game.MakeClient();
    EXPECT_FALSE(HasLineStarting(pKnight->GetAICinematic()->MakeDebugLines(), "CommanderName"));
    m_Game.MakeSinglePlayer();
}
} // namespace
