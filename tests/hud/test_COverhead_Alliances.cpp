// The alliance and chat panel of a network game in the started sample game: a row for each other
// player that is not gone, the state of the alliance and of the chat in their texts and colours,
// and presses that ask the host through the session's door.

#include "hud/COverhead.h"

#include "control/CAIInputManager.h"
#include "core/GameSession.h"
#include "core/LocalizedText.h"
#include "hud/HudServices.h"
#include "players/CAIRivalManager.h"
#include "players/CommandRunner.h"
#include "support/DoorScope.h"
#include "support/FakeHudDoors.h"
#include "support/FakeSession.h"
#include "support/UnitTestGame.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIFrameWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/UIServices.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The session as the panel reads it; the fake host applies a press at once, as the real one does
// when it gets the request, and rebuilds the panel.
std::vector<SAllianceSlot> s_aSlots;
std::vector<std::pair<char, int32_t>> s_aPresses;
bool s_bNetwork = true;

// A session's game that other people share while s_bNetwork is set.
class CPanelSession : public CFakeSession
{
public:
    bool IsShared() const override { return s_bNetwork; }
    bool IsGameRunning() const override { return s_bNetwork; }
};

// The alliance offers the panel posts.
class CAllianceDoor : public CCommandRunner
{
public:
    bool PostAlliance(const SAllianceCommand& command) override
    {
        s_aPresses.push_back({'A', command.m_nTargetSlot});
        return true;
    }
};

class CPanelNetwork : public CFakeNetworkPanelSession
{
public:
    bool GetSlots(std::vector<SAllianceSlot>& aSlots) override
    {
        aSlots = s_aSlots;
        return true;
    }
    // The local player's slot is 0 in these games.
    void ToggleChat(int32_t nSlot) override
    {
        s_aPresses.push_back({'C', nSlot});
        s_aSlots[0].m_abChatOff[nSlot] = !s_aSlots[0].m_abChatOff[nSlot];
        g_pOverhead->RebuildAlliancePanel();
    }
};

SAllianceSlot Slot(int32_t nPlayer, const char* pszName, int32_t nColor, std::vector<int32_t> aAlliances = {},
                   bool bGone = false)
{
    SAllianceSlot slot;
    slot.m_nPlayerId = nPlayer;
    slot.m_strName = pszName;
    slot.m_nColor = nColor;
    slot.m_aAlliances = std::move(aAlliances);
    slot.m_bGone = bGone;
    return slot;
}

class AlliancePanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_Game.MakeSinglePlayer();
        ASSERT_NE(g_pOverhead, nullptr);
        ASSERT_NE(g_pOverhead->m_pAllianceFrame, nullptr);
        m_pOldDoor = GetCommandDoor();
        SetCommandDoor(&m_Door);
        s_bNetwork = true;
        s_aPresses.clear();
        Input().m_nPlayer = 0;
        g_pOverhead->Activate(true);
        g_pOverhead->m_pMainWindow->SetHidden(false);
    }
    void TearDown() override
    {
        SetCommandDoor(m_pOldDoor);
        s_aSlots.clear();
    }
    static CAIInputManager& Input() { return *GetInputManager(g_pWorld->m_pAIRivalManager); }
    static const std::vector<CGUIWindow*>& Rows() { return g_pOverhead->m_pAllianceFrame->GetChildren(); }
    // The parts of row r: the alliance button, the chat button, the name's shade and the name.
    static CGUIButtonWindow* AllianceButton(size_t r)
    {
        return dynamic_cast<CGUIButtonWindow*>(Rows()[4 * r]);
    }
    static CGUIButtonWindow* ChatButton(size_t r)
    {
        return dynamic_cast<CGUIButtonWindow*>(Rows()[4 * r + 1]);
    }
    static CGUIStaticTextWindow* Name(size_t r)
    {
        return dynamic_cast<CGUIStaticTextWindow*>(Rows()[4 * r + 3]);
    }
    static uint32_t LabelColor(CGUIButtonWindow* pButton)
    {
        uint32_t adwColors[CGUIButtonWindow::LABEL_COLORS];
        pButton->GetTextColors(adwColors);
        return adwColors[1];
    }
    static void Click(CGUIWindow* pWindow)
    {
        const SRect rc = pWindow->GetScreenRect();
        SGUIMessage msg;
        msg.m_nX = (rc.m_nLeft + rc.m_nRight) / 2;
        msg.m_nY = (rc.m_nTop + rc.m_nBottom) / 2;
        g_pGUIManager->SendMessage(GM_MOUSEMOVE, msg);
        msg.m_bDown = 1;
        g_pGUIManager->SendMessage(GM_BUTTON, msg);
        msg.m_bDown = 0;
        g_pGUIManager->SendMessage(GM_BUTTON, msg);
    }

    CUnitTestGame m_Game;
    CPanelSession m_Session;
    CSessionDoorScope m_SessionScope{&m_Session};
    CPanelNetwork m_Network;
    CDoorScope<INetworkPanelSession> m_NetworkScope{g_pNetworkPanelSession, &m_Network};
    CAllianceDoor m_Door;
    ICommandDoor* m_pOldDoor = nullptr;
};
} // namespace

TEST_F(AlliancePanel, ThreePlayersGiveTwoRowsFifteenPixelsApartInAFrameFitTo500By30)
{
    s_aSlots = {Slot(0, "Alice", 0), Slot(1, "Bob", 1), Slot(2, "Carol\x01", 4)};
    g_pOverhead->RebuildAlliancePanel();
    ASSERT_EQ(Rows().size(), 8u);
    for (size_t r = 0; r < 2; ++r)
    {
        const int32_t nY = 15 * static_cast<int32_t>(r);
        EXPECT_EQ(AllianceButton(r)->GetRectInParent().m_nLeft, 0);
        EXPECT_EQ(AllianceButton(r)->GetRectInParent().m_nTop, nY);
        EXPECT_EQ(ChatButton(r)->GetRectInParent().m_nLeft, 150);
        EXPECT_EQ(ChatButton(r)->GetRectInParent().m_nTop, nY);
        EXPECT_EQ(Rows()[4 * r + 2]->GetRectInParent().m_nLeft, 299);
        EXPECT_EQ(Rows()[4 * r + 2]->GetRectInParent().m_nTop, nY - 1);
        EXPECT_EQ(Name(r)->GetRectInParent().m_nLeft, 300);
        EXPECT_EQ(AllianceButton(r)->m_nUserID, static_cast<int32_t>(r) + 1);
    }
    // Names in the slot's colour; a code below 32 never reaches the line.
    EXPECT_EQ(Name(0)->GetText(), u"Bob");
    EXPECT_EQ(Name(0)->m_dwColor, GetPlayerColor(1));
    EXPECT_EQ(Name(1)->GetText(), u"Carol");
    EXPECT_EQ(Name(1)->m_dwColor, GetPlayerColor(4));

    CGUIFrameWindow reference;
    for (int i = 0; i < CGUIFrameWindow::PIECES; ++i)
        reference.m_aSprites[i] = g_pOverhead->m_pAllianceFrame->m_aSprites[i];
    reference.SetMargins(-15, -15, -15, -15);
    reference.FitToSize(500, 30);
    EXPECT_EQ(g_pOverhead->m_pAllianceFrame->m_nColumns, reference.m_nColumns);
    EXPECT_EQ(g_pOverhead->m_pAllianceFrame->m_nRows, reference.m_nRows);
    EXPECT_GT(g_pOverhead->m_pAllianceFrame->GetFrameWidth(), 0);
}

TEST_F(AlliancePanel, EachRowShowsTheAllianceAndChatStatesAndGoneSlotsLeaveAtTheRebuild)
{
    s_aSlots = {Slot(0, "Me", 0, {1, 3}), Slot(1, "To", 1),   Slot(2, "From", 2, {0}),
                Slot(3, "Both", 3, {0}),  Slot(4, "None", 5), Slot(5, "Gone", 6, {0}, true)};
    s_aSlots[0].m_abChatOff[2] = true;
    // Another slot's chat switch is not the local player's.
    s_aSlots[3].m_abChatOff[0] = true;
    g_pOverhead->RebuildAlliancePanel();
    struct SRow
    {
        const char16_t* m_pszName;
        const char* m_pszAlliance;
        uint32_t m_dwAlliance;
        const char* m_pszChat;
        uint32_t m_dwChat;
    };
    const SRow aRows[] = {
        {u"To", "AllianceTo", 0xFFFFFF00u, "ChatEnabled", 0xFF00FF00u},
        {u"From", "AllianceFrom", 0xFFFF0000u, "ChatDisabled", 0xFFFF0000u},
        {u"Both", "Alliance", 0xFF00FF00u, "ChatEnabled", 0xFF00FF00u},
        {u"None", "NoAlliance", 0xFFC0C0C0u, "ChatEnabled", 0xFF00FF00u},
    };
    ASSERT_EQ(Rows().size(), 4 * std::size(aRows));
    // The sample table has the texts (an unknown key reads as itself).
    for (const SRow& row : aRows)
    {
        const std::string strKey = row.m_pszAlliance;
        EXPECT_NE(GetLocalizedText(row.m_pszAlliance), std::u16string(strKey.begin(), strKey.end()));
    }
    for (size_t r = 0; r < std::size(aRows); ++r)
    {
        EXPECT_EQ(Name(r)->GetText(), aRows[r].m_pszName) << r;
        EXPECT_EQ(AllianceButton(r)->GetText(), GetLocalizedText(aRows[r].m_pszAlliance)) << r;
        EXPECT_EQ(LabelColor(AllianceButton(r)), aRows[r].m_dwAlliance) << r;
        EXPECT_EQ(ChatButton(r)->GetText(), GetLocalizedText(aRows[r].m_pszChat)) << r;
        EXPECT_EQ(LabelColor(ChatButton(r)), aRows[r].m_dwChat) << r;
    }
    EXPECT_TRUE(g_pOverhead->HasProposedAllianceTo(3));
    EXPECT_FALSE(g_pOverhead->HasProposedAllianceTo(2));
    EXPECT_TRUE(g_pOverhead->IsProposedAllianceBy(2));
    EXPECT_FALSE(g_pOverhead->IsProposedAllianceBy(1));
    EXPECT_TRUE(g_pOverhead->IsChatOffTo(2));
    EXPECT_FALSE(g_pOverhead->IsChatOffTo(11));

    // A player who leaves is gone from the next rebuild.
    s_aSlots[2].m_bGone = true;
    g_pOverhead->RebuildAlliancePanel();
    ASSERT_EQ(Rows().size(), 12u);
    EXPECT_EQ(Name(1)->GetText(), u"Both");

    // Outside a network game the rows stay as they were.
    s_bNetwork = false;
    s_aSlots.resize(2);
    g_pOverhead->RebuildAlliancePanel();
    EXPECT_EQ(Rows().size(), 12u);
    // With no slot of the local player nothing is proposed or switched off.
    s_bNetwork = true;
    Input().m_nPlayer = 7;
    EXPECT_FALSE(g_pOverhead->HasProposedAllianceTo(1));
    EXPECT_FALSE(g_pOverhead->IsChatOffTo(2));
}

TEST_F(AlliancePanel, PressesAskTheHostAndTheChatSwitchShowsOffOnceTheHostAppliedIt)
{
    s_aSlots = {Slot(0, "Me", 0), Slot(1, "Bob", 1), Slot(2, "Carol", 2)};
    // The side panel shows the alliances: the update rebuilds the rows as the frame comes up.
    g_pOverhead->m_bSidePanelHidden = false;
    g_pOverhead->m_pAllianceFrame->SetHidden(true);
    g_pOverhead->Update();
    ASSERT_FALSE(g_pOverhead->m_pAllianceFrame->IsHidden());
    ASSERT_EQ(Rows().size(), 8u);

    Click(AllianceButton(0));
    Click(ChatButton(0));
    ASSERT_EQ(s_aPresses.size(), 2u);
    EXPECT_EQ(s_aPresses[0], std::make_pair('A', 1));
    EXPECT_EQ(s_aPresses[1], std::make_pair('C', 1));
    EXPECT_EQ(ChatButton(0)->GetText(), GetLocalizedText("ChatDisabled"));
    EXPECT_EQ(LabelColor(ChatButton(0)), 0xFFFF0000u);
    Click(ChatButton(0));
    EXPECT_EQ(ChatButton(0)->GetText(), GetLocalizedText("ChatEnabled"));
}

TEST_F(AlliancePanel, EveryRowsButtonsTakeTheClickOverThePanelDrawnBeneathThem)
{
    // Eight other players: the rows cover the panel's counters and selection area beneath them.
    s_aSlots = {Slot(0, "Me", 0)};
    for (int32_t i = 1; i < 9; ++i)
        s_aSlots.push_back(Slot(i, "Player", i % 8));
    g_pOverhead->m_bSidePanelHidden = false;
    g_pOverhead->m_pAllianceFrame->SetHidden(true);
    g_pOverhead->Update();
    ASSERT_EQ(Rows().size(), 32u);

    for (size_t r = 0; r < 8; ++r)
    {
        const int32_t nSlot = static_cast<int32_t>(r) + 1;
        s_aPresses.clear();
        Click(AllianceButton(r));
        Click(ChatButton(r));
        ASSERT_EQ(s_aPresses.size(), 2u) << "row " << r;
        EXPECT_EQ(s_aPresses[0], std::make_pair('A', nSlot)) << "row " << r;
        EXPECT_EQ(s_aPresses[1], std::make_pair('C', nSlot)) << "row " << r;
    }
}
