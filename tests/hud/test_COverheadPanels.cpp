// The panel's group column, tutorial pages, script counters and quick-save notice in the started
// sample game.

#include "PanelGame.h"

#include "hud/COverhead.h"

#include "control/CAIInputManager.h"
#include "core/AppHost.h"
#include "core/LocalizedText.h"
#include "hud/GroupKinds.h"
#include "hud/HudServices.h"
#include "players/CAIRivalManager.h"
#include "support/FakeSession.h"
#include "support/UnitTestGame.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIMessageBox.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/UIServices.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int PLAYER = 0;
constexpr float X = 100.0f;
constexpr float Y = 100.0f;

// Each test gets its own sample game, but works through global pointers to the panel, the GUI
// manager and the input. SetUp therefore brings the panel to a known start, and TearDown takes
// back what a test may have left in those globals: selection, groups, counters, notice clock and
// message boxes.
class COverheadPanels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        HudTest::PreparePanelGame(m_Game, PLAYER, X, Y);
        // A failed ASSERT inside PreparePanelGame only returns from that helper, so SetUp has to
        // look for the failure itself before it goes on with a half-prepared game.
        if (HasFatalFailure())
            return;
        // The counter test depends on this general: its units are counted after the rival
        // manager's Update has filed them.
        ASSERT_NE(g_pWorld->m_pAIRivalManager->GetOrCreateGeneral(PLAYER, 1), nullptr);
        HudTest::ShowPanel();
        g_pOverhead->StartNewGame();
    }
    void TearDown() override
    {
        Input().DeselectAll();
        for (CEntityVector& group : Input().m_aGroups)
            group.RemoveAll();
        g_pOverhead->ClearCounters();
        // The quick-save test puts its own clock here. Without this line the notice would go on
        // reading a time that no longer moves.
        g_pOverhead->m_pfnNoticeClock = COverhead::GetNoticeClock;
        // The loop runs until the manager holds no box. The queue is emptied as well, since a page
        // left in it would open at a later panel Update.
        while (g_pGUIManager->m_pMessageBox != nullptr)
            g_pGUIManager->CloseMessageBox();
        g_pOverhead->m_queMessageBoxes.clear();
    }

    static CAIInputManager& Input() { return HudTest::LocalInput(); }
    // Gives the type's index in the description table. The tests look it up by name, so they don't
    // depend on the order of the table.
    static int32_t TypeOf(const char* pszName)
    {
        return g_GameTables.m_pUnitDescriptions->GetIndexByName(pszName);
    }

    CUnitTestGame m_Game;
};

// Widens the decimal text character by character, which is enough because digits and the minus
// sign are plain ASCII: 3 becomes u"3".
std::u16string Digits(int32_t nNumber)
{
    const std::string str = std::to_string(nNumber);
    return std::u16string(str.begin(), str.end());
}

// Builds the text expected of a counter: the localized caption with the number straight after it,
// with no separator added here.
std::u16string Numbered(const char* pszKey, int32_t nNumber)
{
    return GetLocalizedText(pszKey) + Digits(nNumber);
}

// The clock the notice reads, moved by the test.
uint64_t s_nNow = 0;
// A plain function, so that it can stand in the panel's m_pfnNoticeClock pointer. A test sets
// s_nNow first and then calls Update to let the panel see the new time.
uint64_t TestClock()
{
    return s_nNow;
}
} // namespace

TEST_F(COverheadPanels, AGroupShowsItsKindsWithCountsInAColumnAndAnEmptiedGroupHidesNextFrame)
{
    COverhead& panel = *g_pOverhead;
    // The knight's type gets a picture so that its icon can show; the others have none in the
    // sample and keep their icons as they were.
    SUnitDescription* pKnightType = const_cast<SUnitDescription*>(
        g_GameTables.m_pUnitDescriptions->GetDescription(TypeOf("Aldor_Knight")));
    ASSERT_NE(pKnightType, nullptr);
    // The description belongs to the global tables, not to the test, so its own icon set is kept
    // here and moved back at the end.
    std::unique_ptr<SIconSet> pOldIcon = std::move(pKnightType->m_apIcons[ikSELECT]);
    pKnightType->m_apIcons[ikSELECT] = std::make_unique<SIconSet>();
    // Each size gets the same picture, so the result doesn't depend on which size the panel picks.
    for (SIconDescription& size : pKnightType->m_apIcons[ikSELECT]->m_aSizes)
        size = SIconDescription{"Overhead\\MapIcons.tga", 0, 13, 0, 13};

    std::vector<CEntity*> aUnits;
    for (const char* pszType :
         {"Aldor_Worker", "Aldor_Knight", "Aldor_Knight", "Rider", "Wolf", "Aldor_Knight"})
    {
        // The list's size before the push gives the offset, so the six units stand 3 apart, from X
        // = 100 to X = 115.
        aUnits.push_back(m_Game.Spawn(pszType, PLAYER, X + 3.0f * static_cast<float>(aUnits.size()), Y));
        ASSERT_NE(aUnits.back(), nullptr) << pszType;
        Input().AddToGroup(aUnits.back(), 3); // the key 3: the panel's third button
    }
    panel.Update();

    // Keys count from 1 and buttons from 0, so a group filled under key 3 shows button 2 and no
    // other.
    for (int32_t g = 0; g < COverhead::GROUP_COUNT; ++g)
        EXPECT_EQ(panel.m_aGroupButtons[static_cast<size_t>(g)]->IsHidden(), g != 2) << g;
    // Four kinds, by type index: their counts, names and places in the column.
    struct SKind
    {
        int32_t nType;
        int32_t nCount;
        const char* pszType;
    };
    std::vector<SKind> aKinds = {
        {TypeOf("Aldor_Worker"), 1, "Aldor_Worker"},
        {TypeOf("Aldor_Knight"), 3, "Aldor_Knight"},
        {TypeOf("Rider"), 1, "Rider"},
        {TypeOf("Wolf"), 1, "Wolf"},
    };
    // The column is ordered by type index, not by the order of joining. Sorting the expected kinds
    // the same way lets entry j be compared with icon j.
    std::sort(aKinds.begin(), aKinds.end(), [](const SKind& a, const SKind& b) { return a.nType < b.nType; });
    // The spacing depends on how many kinds share the column, hence the 4.
    const int32_t nStep = GroupKinds::GetIconStep(panel.GetLayoutInt("GroupVerticalStep1"),
                                                  panel.GetLayoutInt("GroupVerticalStep2"), 4);
    // The column stands under its own button: the third button has index 2, so it lies two
    // horizontal steps from the offset.
    const int32_t nX =
        panel.GetLayoutInt("GroupHorizontalOffset") + 2 * panel.GetLayoutInt("GroupHorizontalStep");
    for (int32_t j = 0; j < GroupKinds::MAX_KINDS; ++j)
    {
        SCOPED_TRACE(j);
        // The icons and count texts of all groups lie in one flat list each; those of the third
        // button start at 20.
        CGUIButtonWindow* pIcon = panel.m_aGroupNumbers[static_cast<size_t>(20 + j)];
        if (j >= 4)
        {
            EXPECT_TRUE(pIcon->IsHidden());
            continue;
        }
        const SKind& kind = aKinds[static_cast<size_t>(j)];
        // Count, tooltip and place are checked for hidden icons too, as the panel sets them
        // whether or not the kind has a picture.
        EXPECT_EQ(panel.m_aGroupCountTexts[static_cast<size_t>(20 + j)]->GetText(), Digits(kind.nCount));
        EXPECT_EQ(pIcon->GetTooltip(), GetLocalizedText((std::string("UnitName_") + kind.pszType).c_str()));
        EXPECT_EQ(pIcon->m_ptPos.m_nX, nX);
        EXPECT_EQ(pIcon->m_ptPos.m_nY, panel.GetLayoutInt("GroupVerticalOffset") + nStep * j);
        // A kind whose type has no selection picture keeps its icon as it was: hidden here.
        const SUnitDescription* pType = g_GameTables.m_pUnitDescriptions->GetDescription(kind.nType);
        EXPECT_EQ(pIcon->IsHidden(), pType->m_apIcons[ikSELECT] == nullptr);
    }

    // A knight dies out of the group: the count follows; the group emptied hides it all.
    Input().m_aGroups[3].Remove(aUnits[5]);
    panel.Update();
    // The knight's place depends on the type indices, so it is looked up in the sorted list and
    // then moved on by the column's start, 20.
    const size_t nKnightIcon =
        20 +
        static_cast<size_t>(std::find_if(aKinds.begin(), aKinds.end(),
                                         [](const SKind& k) { return k.nType == TypeOf("Aldor_Knight"); }) -
                            aKinds.begin());
    EXPECT_EQ(panel.m_aGroupCountTexts[nKnightIcon]->GetText(), u"2");
    Input().m_aGroups[3].RemoveAll();
    panel.Update();
    EXPECT_TRUE(panel.m_aGroupButtons[2]->IsHidden());
    for (int32_t j = 0; j < GroupKinds::MAX_KINDS; ++j)
        EXPECT_TRUE(panel.m_aGroupNumbers[static_cast<size_t>(20 + j)]->IsHidden()) << j;
    pKnightType->m_apIcons[ikSELECT] = std::move(pOldIcon);
}

TEST_F(COverheadPanels, AGroupButtonTakesItsFormationsPictureAndTooltip)
{
    COverhead& panel = *g_pOverhead;
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", PLAYER, X, Y);
    ASSERT_NE(pKnight, nullptr);
    Input().AddToGroup(pKnight, 1);
    for (const int32_t nFormation : {3, 5})
    {
        // SetFormation works on the selection, so the knight alone is selected anew before each
        // formation is set.
        Input().DeselectAll();
        Input().Select(pKnight);
        Input().SetFormation(nFormation);
        // This call counts groups from 0, while AddToGroup above took the key 1. Checking the
        // input's state first tells a fault there from one in the panel's drawing of it.
        ASSERT_EQ(Input().GetGroupFormationState(0), nFormation);
        panel.Update();
        CGUIButtonWindow* pButton = panel.m_aGroupButtons[0];
        EXPECT_FALSE(pButton->IsHidden());
        char szKey[40];
        std::snprintf(szKey, sizeof(szKey), "FormationButtonTooltip%d", nFormation);
        EXPECT_EQ(pButton->GetTooltip(), GetLocalizedText(szKey));
        std::snprintf(szKey, sizeof(szKey), "FormationNeutralTex%d", nFormation);
        // The expected sprite comes from the same layout key and texture the button should use.
        // Comparing its texture coordinates then tells one formation's picture from another.
        const CSprite expected = panel.GetLayoutSprite(szKey, panel.GetPanelTextureName(2).c_str());
        EXPECT_EQ(pButton->m_NeutralSprite.m_fU1, expected.m_fU1) << nFormation;
        EXPECT_EQ(pButton->m_NeutralSprite.m_fV1, expected.m_fV1) << nFormation;
    }
}

TEST_F(COverheadPanels, ATopicsPagesOpenOneAfterAnotherInPressOrder)
{
    COverhead& panel = *g_pOverhead;
    CGUIButtonWindow* const* apButtons = panel.m_apTutorialButtons;
    EXPECT_NE(panel.GetTutorialReminderText().find(GetLocalizedText("TutorialButtonsReminder")),
              std::u16string::npos);

    // Build has three pages, Camera two; a sixth id queues nothing but counts as a press.
    panel.OnTutorialButton(apButtons[2]);
    panel.OnTutorialButton(apButtons[0]);
    // This button is not one of the panel's own: the handler goes by m_nUserID, and 5 has no
    // pages.
    CGUIButtonWindow stray;
    stray.m_nUserID = 5;
    panel.OnTutorialButton(&stray);
    EXPECT_EQ(panel.GetTutorialReminderText().find(GetLocalizedText("TutorialButtonsReminder")),
              std::u16string::npos);
    // After a press the text holds the other reminder, with exactly two characters in front of it.
    EXPECT_EQ(panel.GetTutorialReminderText().find(GetLocalizedText("TutorialInformationReminder")), 2u);

    const std::vector<std::pair<const char*, const char*>> aExpected = {
        {"TutorialBuildHeader", "TutorialBuildText1"},   {"TutorialBuildHeader", "TutorialBuildText2"},
        {"TutorialBuildHeader", "TutorialBuildText3"},   {"TutorialCameraHeader", "TutorialCameraText1"},
        {"TutorialCameraHeader", "TutorialCameraText2"},
    };
    for (const auto& [pszTitle, pszText] : aExpected)
    {
        SCOPED_TRACE(pszText);
        // One Update opens at most one page, and only when no box is open, so each round must
        // close its box before the next can appear.
        panel.Update();
        ASSERT_NE(g_pGUIManager->m_pMessageBox, nullptr);
        EXPECT_EQ(g_pGUIManager->m_pMessageBox->GetTitle(), GetLocalizedText(pszTitle));
        EXPECT_EQ(g_pGUIManager->m_pMessageBox->GetText(), GetLocalizedText(pszText));
        // Nothing else opens while the box stands.
        panel.Update();
        EXPECT_EQ(g_pGUIManager->m_pMessageBox->GetText(), GetLocalizedText(pszText));
        g_pGUIManager->CloseMessageBox();
    }
    // All five pages have been shown. A page queued by the stray button would open here.
    panel.Update();
    EXPECT_EQ(g_pGUIManager->m_pMessageBox, nullptr);
}

TEST_F(COverheadPanels, TheScriptCountersShowTheirCaptionAndTheLivingCount)
{
    COverhead& panel = *g_pOverhead;
    std::vector<CEntity*> aKnights;
    for (int i = 0; i < 3; ++i)
        aKnights.push_back(m_Game.Spawn("Aldor_Knight", PLAYER, X + 3.0f * static_cast<float>(i), Y));
    CEntity* pWorker = m_Game.Spawn("Aldor_Worker", PLAYER, X, Y + 5.0f);
    ASSERT_TRUE(aKnights[2] != nullptr && pWorker != nullptr);
    // The general files the new units with their types.
    g_pWorld->m_pAIRivalManager->Update(0.1f);
    // The counter is given entity ids rather than pointers, so an id that matches no unit can be
    // passed as well, as is done further down.
    const std::vector<uint32_t> aIds = {aKnights[0]->m_dwId, aKnights[1]->m_dwId, aKnights[2]->m_dwId};
    const std::u16string strCaption = GetLocalizedText("CurrentMissionHeader");

    // Three living: the caption and 3; one dies: 2; all die: 0, kept.
    panel.SetGroupCounter(aIds, "CurrentMissionHeader");
    // Setting the counter writes the caption alone; the number is added by the next Update.
    EXPECT_EQ(panel.m_pGroupCounterText->GetText(), strCaption);
    panel.Update();
    EXPECT_FALSE(panel.m_pGroupCounterText->IsHidden());
    EXPECT_EQ(panel.m_pGroupCounterText->GetText(), Numbered("CurrentMissionHeader", 3));
    // Only the flag is set and the unit isn't killed through the game, so the lower count comes
    // from the panel's own check of the living.
    aKnights[0]->m_dwEntityFlags |= efDEAD;
    panel.Update();
    EXPECT_EQ(panel.m_pGroupCounterText->GetText(), Numbered("CurrentMissionHeader", 2));
    aKnights[1]->m_dwEntityFlags |= efDEAD;
    aKnights[2]->m_dwEntityFlags |= efDEAD;
    // The second Update matters: having once counted living units, the counter must stay at 0 and
    // not fall back to the bare caption.
    panel.Update();
    panel.Update();
    EXPECT_EQ(panel.m_pGroupCounterText->GetText(), Numbered("CurrentMissionHeader", 0));

    // A set of no living units shows the caption without a number.
    panel.ClearCounters();
    EXPECT_TRUE(panel.m_pGroupCounterText->IsHidden());
    // One id belongs to a dead knight and the other is meant to match nothing, so this counter
    // never sees a living unit.
    panel.SetGroupCounter({aKnights[0]->m_dwId, 999999u}, "CurrentMissionHeader");
    panel.Update();
    EXPECT_EQ(panel.m_pGroupCounterText->GetText(), strCaption);

    // The units counter sums its types (an unknown one counts none) for its player.
    panel.ClearCounters();
    // The three earlier knights are dead. With this one the player has one living worker and one
    // living knight, which gives the counts 1, 2 and 1 below; player 5 has no units and gives 0.
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", PLAYER, X, Y - 5.0f);
    ASSERT_NE(pKnight, nullptr);
    g_pWorld->m_pAIRivalManager->Update(0.1f);
    const struct
    {
        std::vector<int32_t> aTypes;
        int32_t nPlayer;
        int32_t nCount;
    } aCases[] = {
        {{TypeOf("Aldor_Worker")}, PLAYER, 1},
        {{TypeOf("Aldor_Worker"), TypeOf("Aldor_Knight")}, PLAYER, 2},
        {{TypeOf("Aldor_Knight"), -1}, PLAYER, 1},
        {{TypeOf("Aldor_Worker"), TypeOf("Aldor_Knight")}, 5, 0},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.aTypes.size());
        panel.SetUnitsCounter(c.aTypes, c.nPlayer, "CurrentMissionHeader");
        // The argument count is two more than the number of types: 3 for one type, 4 for two.
        EXPECT_EQ(panel.m_nCounterArgs, static_cast<int32_t>(c.aTypes.size()) + 2);
        panel.Update();
        EXPECT_EQ(panel.m_pUnitsCounterText->GetText(), Numbered("CurrentMissionHeader", c.nCount));
        EXPECT_EQ(panel.m_nCounterGroup, 0);
    }
    // A saved game whose argument count is larger than its list reads only the list.
    panel.m_nCounterArgs = 1000;
    panel.Update();
    EXPECT_EQ(panel.m_pUnitsCounterText->GetText(), Numbered("CurrentMissionHeader", 0));
    panel.m_nCounterArgs = 3;
    panel.SetUnitsCounter({TypeOf("Aldor_Worker"), TypeOf("Aldor_Knight")}, PLAYER, "CurrentMissionHeader");
    // Three arguments stand for one type, so only the first of the two, the worker, is counted: 1
    // instead of 2.
    panel.m_nCounterArgs = 3;
    panel.Update();
    EXPECT_EQ(panel.m_pUnitsCounterText->GetText(), Numbered("CurrentMissionHeader", 1));

    // Clearing (a negative first argument, a new game) hides both.
    panel.SetGroupCounter(aIds, "CurrentMissionHeader");
    panel.ClearCounters();
    EXPECT_TRUE(panel.m_pUnitsCounterText->IsHidden());
    EXPECT_TRUE(panel.m_pGroupCounterText->IsHidden());
    EXPECT_TRUE(panel.m_aCounterUnitTypes.empty());
    EXPECT_TRUE(panel.m_strCounterText.empty());
}

TEST_F(COverheadPanels, TheQuickSaveNoticeStaysASecondOrElevenWhileTheSaveIsPending)
{
    COverhead& panel = *g_pOverhead;
    panel.m_pfnNoticeClock = TestClock;
    CGUIStaticTextWindow* pText = panel.m_pQuickSaveText;
    ASSERT_NE(pText, nullptr);
    const struct
    {
        bool bSave, bPending;
        const char* pszKey;
        const char* pszPoint;
    } aKinds[] = {
        {true, true, "PreQuickSave", "QuickSaveLT"},
        {true, false, "QuickSave", "QuickSaveLT"},
        {false, true, "PreQuickLoad", "QuickLoadLT"},
        {false, false, "QuickLoad", "QuickLoadLT"},
    };
    for (const auto& k : aKinds)
    {
        SCOPED_TRACE(k.pszKey);
        // The start is well above zero because a stored time of 0 means that no notice is showing,
        // as the last check of the loop expects.
        s_nNow = 50000;
        panel.ShowQuickSaveText(k.bSave, k.bPending);
        EXPECT_FALSE(pText->IsHidden());
        EXPECT_EQ(pText->GetText(), GetLocalizedText(k.pszKey));
        const SAnchoredPoint pt = panel.GetLayoutPoint(k.pszPoint, SAnchoredPoint::apLEFT_TOP);
        EXPECT_EQ(pText->m_ptPos.m_nX, pt.m_nX);
        EXPECT_EQ(pText->m_ptPos.m_nY, pt.m_nY);
        EXPECT_TRUE(pText->m_bShadow);
        EXPECT_FALSE(pText->m_bOutline);
        // Only a pending save gets the long stay; a pending load goes after a second like the
        // finished ones.
        const uint64_t nStays = k.bSave && k.bPending ? 11000 : 1000;
        // The limit itself still shows the notice: a finished save shown at 50000 is there at
        // 51000 and gone at 51001, a pending one at 61000 and 61001.
        s_nNow = 50000 + nStays;
        panel.Update();
        EXPECT_FALSE(pText->IsHidden());
        s_nNow = 50000 + nStays + 1;
        panel.Update();
        EXPECT_TRUE(pText->IsHidden());
        EXPECT_EQ(panel.m_nQuickSaveTime, 0u);
    }
    // Written within the ten seconds: the notice turns and goes a second later.
    s_nNow = 1000;
    panel.ShowQuickSaveText(true, true);
    s_nNow = 4000;
    // The second call replaces the text and starts the time anew. The pending notice would have
    // stayed until 12000; now the limit is 4000 + 1000, so it is gone at 5001.
    panel.ShowQuickSaveText(true, false);
    EXPECT_EQ(pText->GetText(), GetLocalizedText("QuickSave"));
    s_nNow = 5001;
    panel.Update();
    EXPECT_TRUE(pText->IsHidden());
}

TEST_F(COverheadPanels, OpenedFilesAreListedOnlyWhileSwitchedOnForTenSecondsOfGameTime)
{
    COverhead& panel = *g_pOverhead;
    CStateClock* pState = GetRunningState();
    ASSERT_NE(pState, nullptr);
    // The running state's clock is moved by hand in this test, so its time is kept and put back
    // once the list has been checked.
    const double dOldTime = pState->m_dGameTime;
    pState->m_dGameTime = 100.0;
    panel.m_bDrawFileOpenStatistics = false;
    panel.LogFileOpen("Data\\A.dat", 0);
    EXPECT_TRUE(panel.m_aFileOpenLines.empty());

    panel.m_bDrawFileOpenStatistics = true;
    panel.LogFileOpen("Data\\A.dat", 0);
    pState->m_dGameTime = 105.0;
    panel.LogFileOpen("Data\\B.res", 1);
    ASSERT_EQ(panel.m_aFileOpenLines.size(), 2u);
    EXPECT_EQ(panel.m_aFileOpenLines[0].m_strPath, "Data\\A.dat");
    EXPECT_DOUBLE_EQ(panel.m_aFileOpenLines[1].m_dExpiry, 115.0);
    // While the game time stands (paused), the lines stay.
    for (int i = 0; i < 3; ++i)
        panel.DrawFileOpenStatistics();
    EXPECT_EQ(panel.m_aFileOpenLines.size(), 2u);
    // A.dat was logged at 100 and expires at 110. A line goes as soon as its expiry is reached,
    // unlike the quick-save notice, which still shows at its limit.
    pState->m_dGameTime = 110.0;
    panel.DrawFileOpenStatistics();
    ASSERT_EQ(panel.m_aFileOpenLines.size(), 1u);
    EXPECT_EQ(panel.m_aFileOpenLines[0].m_strPath, "Data\\B.res");
    // Switched off, the list empties at the next draw.
    panel.m_bDrawFileOpenStatistics = false;
    panel.DrawFileOpenStatistics();
    EXPECT_TRUE(panel.m_aFileOpenLines.empty());
    pState->m_dGameTime = dOldTime;

    // Kinds 0, 1 and 2 have colours of their own; 3 and -1 share one.
    const struct
    {
        int32_t nKind;
        uint32_t dwColor;
    } aColors[] = {{0, 0xFFFFFFFFu}, {1, 0xFF00FF00u}, {2, 0xFF0000FFu}, {3, 0xFFFF00FFu}, {-1, 0xFFFF00FFu}};
    for (const auto& c : aColors)
        EXPECT_EQ(COverhead::GetFileOpenColor(c.nKind), c.dwColor) << c.nKind;
}

TEST_F(COverheadPanels, ANewGameResetsThePanelAndANetworkGameStartsWithTheSidePanelClosed)
{
    COverhead& panel = *g_pOverhead;
    for (const bool bNetwork : {false, true})
    {
        SCOPED_TRACE(bNetwork);
        CFakeSession session;
        session.m_bShared = session.m_bGameRunning = bNetwork;
        // Declared after the session, the scope is destroyed before it at the end of each round,
        // so it never outlives the session it points to.
        const CSessionDoorScope scope(&session);
        // From here to StartNewGame each piece of state is moved away from its starting value, so
        // that the checks after it can't pass just because nothing had changed.
        g_GameClock.SetPaused(true);
        panel.SetGameSpeed(0.5f);
        panel.SetMissionDescription(u"Hold the bridge");
        panel.SetTutorialReminder(u"Build a house");
        panel.m_bTutorialShown = true;
        panel.m_bOpenColorMap = true;
        panel.SetUnitsCounter({TypeOf("Aldor_Worker")}, PLAYER, "CurrentMissionHeader");
        g_pGUIManager->ShowMessageBox(u"Title", u"Text", 1);
        panel.StartNewGame();
        EXPECT_FALSE(panel.IsPaused());
        EXPECT_EQ(panel.GetChosenSpeed(), 1.0f);
        EXPECT_EQ(g_pGUIManager->m_pMessageBox, nullptr);
        EXPECT_TRUE(panel.m_strMissionDescription.empty());
        EXPECT_TRUE(panel.m_strTutorialReminder.empty());
        EXPECT_FALSE(panel.m_bTutorialShown);
        EXPECT_FALSE(panel.m_bOpenColorMap);
        EXPECT_TRUE(panel.m_pUnitsCounterText->IsHidden());
        // The plain game runs first and leaves the side panel open, so the closed panel in the
        // second round comes from the network session.
        EXPECT_EQ(panel.m_bSidePanelHidden, bNetwork);
    }
}
