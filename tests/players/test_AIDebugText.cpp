// The computer players' debug overlay ("DrawUnitsCount"): its colours over the sky, its columns,
// and two generals' blocks inside the window.

#include "app/CApp.h"
#include "players/AIDebugText.h"
#include "players/CAIBuilder.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "support/UnitTestGame.h"
#include "units/AIDebugSwitches.h"
#include "units/UnitClasses.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
struct SDrawnLine
{
    int x, y;
    uint32_t dwColour;
    std::string sText;
};
std::vector<SDrawnLine> g_aDrawn;

void RecordLine(int x, int y, uint32_t dwColour, const char* pszText)
{
    g_aDrawn.push_back({x, y, dwColour, pszText});
}

uint32_t Brightness(uint32_t dw)
{
    return (((dw >> 16) & 0xFF) * 299 + ((dw >> 8) & 0xFF) * 587 + (dw & 0xFF) * 114) / 1000;
}
} // namespace

// The players' own colours: those that sink into a blue sky are lifted, the rest kept as they are.
TEST(AIDebugTextColour, DarkBluishColoursAreLiftedAndTheOthersKept)
{
    struct SCase
    {
        int m_nSlot;
        bool m_bLifted;
    };
    const SCase aCases[] = {{0, false}, {1, false}, {2, true}, {3, false},
                            {4, true},  {5, false}, {6, true}, {7, false}};
    for (const SCase& c : aCases)
    {
        const uint32_t dwPlayer = CApp::GetPlayerColor(c.m_nSlot);
        const uint32_t dwText = AIDebugText::GetTextColour(dwPlayer);
        if (!c.m_bLifted)
        {
            EXPECT_EQ(dwText, dwPlayer) << c.m_nSlot;
            continue;
        }
        EXPECT_GE(Brightness(dwText), 140u) << c.m_nSlot;
        EXPECT_EQ(dwText >> 24, 0xFFu) << c.m_nSlot;
        // Still its player's hue: the strongest channel stays the strongest.
        EXPECT_GE(dwText & 0xFF, (dwText >> 8) & 0xFF) << c.m_nSlot;
    }
}

TEST(AIDebugTextColumns, GeneralsStandSideBySideInsideTheScreen)
{
    EXPECT_EQ(AIDebugText::GetColumnX(0, 1, 1024), 300);
    EXPECT_EQ(AIDebugText::GetColumnX(0, 2, 1024), 300);
    EXPECT_EQ(AIDebugText::GetColumnX(1, 2, 1024), 300 + AIDebugText::COLUMN_WIDTH);
    // A narrower window moves the columns left, as far as its left edge.
    EXPECT_EQ(AIDebugText::GetColumnX(0, 2, 800), 800 - 2 * AIDebugText::COLUMN_WIDTH);
    EXPECT_EQ(AIDebugText::GetColumnX(1, 2, 800), 800 - AIDebugText::COLUMN_WIDTH);
    EXPECT_EQ(AIDebugText::GetColumnX(0, 3, 800), 0);
}

// Two generals with long build plans, as a skirmish has them: every line of the overlay lies inside
// a 1024 x 768 window, and the army line spells its words.
TEST(AIDebugTextOverlay, TwoGeneralsFitTheWindow)
{
    CUnitTestGame game;
    ASSERT_TRUE(game.Started());
    D3DWrapper& wrapper = *game.m_pApp->m_pD3DWrapper;
    const uint32_t nWidth = wrapper.m_nWidth, nHeight = wrapper.m_nHeight;
    wrapper.m_nWidth = 1024;
    wrapper.m_nHeight = 768;
    CAIRivalManager& manager = *game.m_pApp->m_pWorld->m_pAIRivalManager;
    // The sample area's script has made player 0's general: it is the first of the two.
    for (const int nPlayer : {0, 1})
    {
        CAIGeneral* pGeneral = manager.GetOrCreateGeneral(nPlayer, 1);
        ASSERT_NE(pGeneral, nullptr);
        for (int i = 0; i < 30; ++i)
        {
            SBuildOrder order;
            order.m_nType = ucFARM;
            pGeneral->GetBuildChief().AddBuildOrder(order);
        }
    }
    g_aDrawn.clear();
    AIDebugText::g_pfnLineDrawn = RecordLine;
    AIDebugSwitches::Set(AIDebugSwitches::adsDRAW_UNITS_COUNT, true);
    manager.Update(0.0f);
    AIDebugSwitches::Set(AIDebugSwitches::adsDRAW_UNITS_COUNT, false);
    AIDebugText::g_pfnLineDrawn = nullptr;
    wrapper.m_nWidth = nWidth;
    wrapper.m_nHeight = nHeight;

    ASSERT_GT(g_aDrawn.size(), 20u);
    int nArmyLines = 0, nLeftOut = 0;
    for (const SDrawnLine& line : g_aDrawn)
    {
        EXPECT_GE(line.x, 0) << line.sText;
        EXPECT_LE(line.x + 8 * int(line.sText.size()), 1024) << line.sText;
        EXPECT_LE(line.y + 12, 768) << line.sText;
        EXPECT_EQ(line.sText.find("Warriorss"), std::string::npos);
        nArmyLines += line.sText.rfind("Workers: 0; Medics: 0; Warriors: 0; ", 0) == 0 ? 1 : 0;
        nLeftOut += line.sText.rfind("... ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(nArmyLines, 4) << "the Protector's and the Attacker's of each general";
    EXPECT_EQ(nLeftOut, 2) << "each plan says how many orders it left out";
    for (const int nPlayer : {0, 1})
        manager.GetOrCreateGeneral(nPlayer, 1)->Clear();
}
