// The cursor's picture over the world tells what an order-button click would do there: the
// command input's choice for the first selected unit and the thing under the cursor, seen from a
// camera looking down on a knight, an enemy and a building site.

#include "app/CApp.h"
#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "landscape/CLandscape.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

namespace
{
constexpr float X = 300.0f, Y = 300.0f;

class CursorOrders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_Game.ClearArea(X, Y, 40.0f);
        CApp& app = *m_Game.m_pApp;
        m_pInput = GetInputManager(app.m_pWorld->m_pAIRivalManager);
        m_pInput->m_nPlayer = 0;
        CVector3 vTarget(X, Y, 0.0f);
        vTarget.z = app.m_pWorld->m_pLandscape->GetHeight(vTarget);
        app.m_pCamera->BindToThing(nullptr, false);
        app.m_pCamera->LookAt(vTarget + CVector3(0.0f, -10.0f, 60.0f), vTarget, CVector3(0.0f, 0.0f, 1.0f),
                              true);
        app.m_pD3DWrapper->SetViewFromCamera(app.m_pCamera->m_vEye, app.m_pCamera->m_mBasis);
    }
    void TearDown() override
    {
        m_pInput->DeselectAll();
        m_pInput->m_nCommand = CAIInputManager::NO_COMMAND;
        m_pInput->m_nSpell = -1;
    }
    // The picture with the cursor over the point.
    int KindOver(const CVector3& vPoint)
    {
        CApp& app = *m_Game.m_pApp;
        const CVector3 vScreen = app.m_pD3DWrapper->ProjectToScreen(vPoint);
        app.m_pCursor->SetPosition(vScreen.x, vScreen.y);
        app.m_pCursor->UpdatePosition();
        app.m_pCursor->ClearPickCache();
        return app.m_pCursor->ChooseKind();
    }

    CUnitTestGame m_Game;
    CAIInputManager* m_pInput = nullptr;
};

TEST_F(CursorOrders, ThePictureOverTheWorldIsTheCommandAClickWouldGive)
{
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 0, X - 8.0f, Y);
    CEntity* pEnemy = m_Game.Spawn("Aldor_Knight", 2, X + 8.0f, Y);
    ASSERT_TRUE(pKnight != nullptr && pEnemy != nullptr);
    const CVector3 vGround(X, Y + 10.0f,
                           m_Game.m_pApp->m_pWorld->m_pLandscape->GetHeight(CVector3(X, Y + 10.0f, 0.0f)));
    const CVector3 vEnemy = pEnemy->m_vPosition;

    // Nothing selected: the plain pointer everywhere.
    EXPECT_EQ(KindOver(vGround), CCursor::ckPOINTER);
    EXPECT_EQ(KindOver(vEnemy), CCursor::ckPOINTER);

    m_pInput->Select(pKnight);
    const struct
    {
        const char* pszName;
        CVector3 vAt;
        int nWaiting;
        int nSpell;
        int nKind;
    } aCases[] = {
        {"the ground: go", vGround, CAIInputManager::NO_COMMAND, -1, CCursor::ckPOINTER},
        {"an enemy: attack", vEnemy, CAIInputManager::NO_COMMAND, -1, CCursor::ckATTACK},
        {"an enemy with a spell armed", vEnemy, CAIInputManager::NO_COMMAND, 1, CCursor::ckSPELL},
        {"a waiting patrol", vGround, 6, -1, CCursor::ckPATROL},
        {"a waiting attack on the ground", vGround, 2, -1, CCursor::ckATTACK},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        m_pInput->m_nCommand = c.nWaiting;
        m_pInput->m_nSpell = c.nSpell;
        EXPECT_EQ(KindOver(c.vAt), c.nKind);
    }
    // Where no path leads, the pictures say so.
    m_pInput->m_nCommand = CAIInputManager::NO_COMMAND;
    m_pInput->m_nSpell = -1;
    m_pInput->m_bCursorReachable = 0;
    EXPECT_EQ(KindOver(vGround), CCursor::ckNO_WAY);
    EXPECT_EQ(KindOver(vEnemy), CCursor::ckATTACK_NO_WAY);
    m_pInput->m_bCursorReachable = 1;
}
} // namespace
