// The panel in the started sample game: the command buttons follow the local player's selection and
// a press on one reaches the selection; the panel's other buttons reach the command input, the
// general and the camera; the selection area shows the frame that fits the selection; the held
// key highlights the players' units; the health bars take the selection, the tinted units in
// sight and the hovered unit (none while a selection box is dragged); a network game's console
// writes from the panel's console point.

#include "PanelGame.h"

#include "hud/COverhead.h"

#include "app/CApp.h"
#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/ControlServices.h"
#include "core/CConsole.h"
#include "core/CoreServices.h"
#include "core/GameSession.h"
#include "core/LocalizedText.h"
#include "hud/CFlyingHits.h"
#include "hud/CGameOverhead.h"
#include "hud/HudServices.h"
#include "hud/OverheadHost.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/CGeneralProxy.h"
#include "render/CModel.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "support/GuiTestBed.h"
#include "support/UnitTestGame.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CGUIFont.h"
#include "ui/CGUIManager.h"
#include "ui/CGUISliderWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/UIServices.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// The slots of the local player and the opposing player, and the ground point that the tests place
// their units around. Spawns are offset from this point by a few units so that they do not stand
// on each other.
constexpr int PLAYER = 0;
constexpr int ENEMY = 2;
constexpr float X = 100.0f;
constexpr float Y = 100.0f;

// Every test gets its own fixture object and so its own m_Game member. The panel, input manager,
// world, camera and D3D wrapper are reached through globals, so tests that change shared sizes,
// speeds, meshes or camera values put them back before they end.
class COverheadInGame : public ::testing::Test
{
protected:
    // The order matters: the game must have started before the helper can prepare it for the local
    // player around X, Y, and only then is the panel shown. Tests can therefore use g_pOverhead
    // without checking it.
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        HudTest::PreparePanelGame(m_Game, PLAYER, X, Y);
        // A failed ASSERT inside a called helper returns only from that helper, so the failure is
        // asked for here. Without this, the panel would be shown over a half prepared game.
        if (HasFatalFailure())
            return;
        HudTest::ShowPanel();
    }
    // Clears the selection after each test, including one that stopped early at an ASSERT.
    void TearDown() override { Input().DeselectAll(); }

    static CAIInputManager& Input() { return HudTest::LocalInput(); }

    // The command button of the command id.
    static CGUIButtonWindow* Button(int32_t nCommand)
    {
        // The list holds pairs of a button and its marker, and the button's m_nUserID is the
        // command id. The search goes by that id, so a test does not depend on the order of the
        // buttons.
        for (auto& pair : g_pOverhead->m_aCommandButtons)
            if (pair.first->m_nUserID == nCommand)
                return pair.first;
        // No button carries the id. Callers dereference the result directly, so they may pass only
        // ids that the panel has.
        return nullptr;
    }

    // A press and a release at the middle of the window, as the cursor sends them.
    static void Click(CGUIWindow* pWindow)
    {
        // Screen coordinates are needed because the messages go to the GUI manager, not to the
        // window. The manager finds the target from the point, so the window has to be visible and
        // uncovered there. For a button from 100 to 140 the x sent is 120.
        const SRect rc = pWindow->GetScreenRect();
        SGUIMessage msg;
        msg.m_nX = (rc.m_nLeft + rc.m_nRight) / 2;
        msg.m_nY = (rc.m_nTop + rc.m_nBottom) / 2;
        g_pGUIManager->SendMessage(GM_MOUSEMOVE, msg);
        // The same message object is sent again with only the flag changed, so press and release
        // land on the same point.
        msg.m_bDown = 1;
        g_pGUIManager->SendMessage(GM_BUTTON, msg);
        msg.m_bDown = 0;
        g_pGUIManager->SendMessage(GM_BUTTON, msg);
    }

    CUnitTestGame m_Game;
};

// Command ids are also bit positions in the selection's command masks: HARVEST, 9, is tested as 1u
// << 9, or 0x200. An id therefore has to stay below 32.
constexpr int BUILD = 0, GO = 1, ATTACK = 2, REPAIR = 7, AGGRESSION = 8, HARVEST = 9, STOP = 11;
} // namespace

// Walks the buttons in panel order for each selection and checks visibility, position and the
// inactive flag against what the input manager reports. The cases run in one panel without a
// rebuild, so going from the worker to the knight and then to nothing also proves that old buttons
// disappear.
TEST_F(COverheadInGame, TheSelectionsCommandsShowPackedInRowsAndAnEmptySelectionHidesThem)
{
    CEntity* pWorker = m_Game.Spawn("Aldor_Worker", PLAYER, X, Y);
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", PLAYER, X + 4.0f, Y);
    ASSERT_TRUE(pWorker != nullptr && pKnight != nullptr);
    const struct
    {
        // The ids in aShown are a lower bound written out by hand, checked after the loop over the
        // buttons. That loop compares with the input manager's own mask, so by itself it would
        // accept a mask that lacks an expected command.
        const char* pszName;
        std::vector<CEntity*> aSelection;
        std::vector<int> aShown;
    } aCases[] = {
        {"worker", {pWorker}, {BUILD, GO, ATTACK, REPAIR, HARVEST}},
        {"knight", {pKnight}, {GO, ATTACK, AGGRESSION, STOP}},
        {"nothing", {}, {}},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        Input().DeselectAll();
        for (CEntity* pEntity : c.aSelection)
            Input().Select(pEntity);
        // The panel follows the selection only when it is updated, so this must come after the
        // last Select and before the buttons are read.
        g_pOverhead->Update();
        const uint32_t dwShown = Input().CommonSelectionState();
        // The right edge and top of the last shown button, which is where the next one should
        // start. Both begin at zero, so the first shown button is expected in the panel's top left
        // corner.
        int32_t nRight = 0, nTop = 0;
        int32_t nPanelWidth = 0, nPanelHeight = 0;
        g_pOverhead->m_aCommandButtons[0].first->GetParent()->GetSize(nPanelWidth, nPanelHeight);
        for (auto& [pButton, pMarker] : g_pOverhead->m_aCommandButtons)
        {
            // Bit n of the mask stands for the command with id n. For the worker at least bits 0,
            // 1, 2, 7 and 9 are set, which is 647 in decimal.
            const bool bShown = (dwShown & (1u << pButton->m_nUserID)) != 0;
            EXPECT_EQ(pButton->IsHidden(), !bShown) << pButton->m_nUserID;
            if (!bShown)
                continue;
            // Each shown button starts where the one before it ends, or the next row when the
            // panel's width is used up; every one lies within the panel.
            const SRect rc = pButton->GetRectInParent();
            // A left edge of zero means a new row only if a button was already placed. For the
            // first shown button nRight is still zero, so it takes the other branch and must sit
            // at 0, 0.
            if (rc.m_nLeft == 0 && nRight > 0)
            {
                // A row may break only when the button would not have fitted. In a panel 200 wide,
                // a button 48 wide after one ending at 160 may wrap, since 208 exceeds 200; after
                // one ending at 150 it may not, since 198 still fits.
                EXPECT_GT(nRight + (rc.m_nRight - rc.m_nLeft), nPanelWidth) << pButton->m_nUserID;
                EXPECT_GT(rc.m_nTop, nTop) << pButton->m_nUserID;
            }
            else
            {
                EXPECT_EQ(rc.m_nLeft, nRight) << pButton->m_nUserID;
                EXPECT_EQ(rc.m_nTop, nTop) << pButton->m_nUserID;
            }
            EXPECT_GT(rc.m_nRight, rc.m_nLeft) << pButton->m_nUserID;
            EXPECT_LE(rc.m_nRight, nPanelWidth) << pButton->m_nUserID;
            EXPECT_LE(rc.m_nBottom, nPanelHeight) << pButton->m_nUserID;
            nRight = rc.m_nRight;
            nTop = rc.m_nTop;
            // Shown and usable are separate: the common state decides whether a button is visible,
            // the available commands whether it can be pressed. A shown button may therefore be
            // inactive.
            EXPECT_EQ(pButton->m_bInactive,
                      (Input().GetAvailableCommands() & (1u << pButton->m_nUserID)) == 0);
        }
        for (int nCommand : c.aShown)
            EXPECT_FALSE(Button(nCommand)->IsHidden()) << nCommand;
    }
}

// Sends real mouse messages through the GUI manager, so the whole way from the button to the
// selected knight is covered, then updates the panel to see the new stance come back.
TEST_F(COverheadInGame, APressOnTheAggressionButtonTurnsTheKnightsStanceAndTheButtonFollows)
{
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", PLAYER, X, Y);
    ASSERT_NE(pKnight, nullptr);
    Input().Select(pKnight);
    g_pOverhead->Update();
    CGUIButtonWindow* pAggression = Button(AGGRESSION);
    ASSERT_FALSE(pAggression->IsHidden());
    // The stance is read instead of assumed, so the test holds whichever stance a new knight
    // starts with.
    const bool bWasAggressive = Input().IsSelectionAggressive();
    EXPECT_EQ(pAggression->IsChecked(), bWasAggressive);
    Click(pAggression);
    EXPECT_NE(Input().IsSelectionAggressive(), bWasAggressive);
    // The press changes the selection's stance; the button's check mark is compared only after the
    // panel has read that stance again.
    g_pOverhead->Update();
    EXPECT_EQ(pAggression->IsChecked(), !bWasAggressive);

    // Stop arms nothing and the knight stays where it is; its button stays enabled.
    Click(Button(STOP));
    g_pOverhead->Update();
    EXPECT_FALSE(Button(STOP)->m_bInactive);
}

// Calls the panel's button handlers directly, without mouse messages, and looks for the effect in
// the object each one controls: the general's proxy, the input manager or the camera.
TEST_F(COverheadInGame, ThePanelsButtonsReachTheGroupsTheFormationTheGeneralAndTheCamera)
{
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", PLAYER, X, Y);
    ASSERT_NE(pKnight, nullptr);
    COverhead& panel = *g_pOverhead;

    // Together flips the general's common speed, and the button shows it.
    ASSERT_NE(g_pWorld->m_pAIRivalManager->GetOrCreateGeneral(PLAYER, 1), nullptr);
    CGeneralProxy& proxy = g_pWorld->m_pAIRivalManager->GetGeneralProxy();
    const bool bTogether = proxy.GetSpeedTogether(PLAYER);
    panel.OnTogetherButton(panel.m_pTogetherButton);
    EXPECT_NE(proxy.GetSpeedTogether(PLAYER), bTogether);
    panel.Update();
    EXPECT_EQ(panel.m_pTogetherButton->IsChecked(), !bTogether);
    // A second press flips the setting back, leaving the general as it was for the steps below.
    panel.OnTogetherButton(panel.m_pTogetherButton);

    // A group button selects its group (the first button is the key 1).
    Input().AddToGroup(pKnight, 1);
    panel.OnGroupButton(panel.m_aGroupButtons[0]);
    ASSERT_EQ(Input().m_Selection.GetSize(), 1);
    EXPECT_EQ(Input().m_Selection.GetAt(0), pKnight);

    // A formation button sets the formation, and only its button is checked.
    panel.OnFormationButton(panel.m_aFormationButtons[3]);
    EXPECT_EQ(Input().m_nFormation, 3);
    panel.Update();
    for (size_t i = 0; i < panel.m_aFormationButtons.size(); ++i)
        EXPECT_EQ(panel.m_aFormationButtons[i]->IsChecked(), i == 3) << i;

    // The camera buttons choose the camera's mode: the third lets the wheel set the height.
    ASSERT_NE(g_pCamera, nullptr);
    // The button's index is not the mode: index 2 gives mode 1, while index 0 gives mode 0.
    panel.OnCameraModeButton(panel.m_apCameraModeButtons[2]);
    EXPECT_EQ(g_pCamera->m_nCameraMode, 1);
    EXPECT_TRUE(panel.m_apCameraModeButtons[2]->IsChecked());
    panel.OnCameraModeButton(panel.m_apCameraModeButtons[0]);
    EXPECT_EQ(g_pCamera->m_nCameraMode, 0);
}

// For each kind of selection exactly one of the five frames may be visible. All five are checked
// each time, so a frame left over from the previous case fails too.
TEST_F(COverheadInGame, TheSelectionAreaShowsTheFrameThatFitsTheSelection)
{
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", PLAYER, X, Y);
    CEntity* pKnight2 = m_Game.Spawn("Aldor_Knight", PLAYER, X + 3.0f, Y);
    CEntity* pHouse = m_Game.Spawn("Aldor_House", PLAYER, X - 20.0f, Y - 20.0f);
    CEntity* pEnemy = m_Game.Spawn("Aldor_Knight", ENEMY, X + 20.0f, Y);
    ASSERT_TRUE(pKnight != nullptr && pKnight2 != nullptr && pHouse != nullptr && pEnemy != nullptr);
    COverhead& panel = *g_pOverhead;
    const struct
    {
        const char* pszName;
        std::vector<CEntity*> aSelection;
        CGUIWindow* pShown;
    } aCases[] = {
        {"nothing", {}, panel.m_pNoSelectedUnitWindow},
        {"two knights", {pKnight, pKnight2}, panel.m_pMultipleSelectedUnitsFrame},
        {"own knight", {pKnight}, panel.m_pFriendlyUnitFrame},
        {"own house", {pHouse}, panel.m_pFriendlyBuildingFrame},
        {"enemy knight", {pEnemy}, panel.m_pEnemyUnitFrame},
    };
    CGUIWindow* const apFrames[] = {panel.m_pNoSelectedUnitWindow, panel.m_pMultipleSelectedUnitsFrame,
                                    panel.m_pFriendlyUnitFrame, panel.m_pFriendlyBuildingFrame,
                                    panel.m_pEnemyUnitFrame};
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        // Each case starts from an empty selection; otherwise the units would pile up and every
        // later case would count as a multiple selection.
        Input().DeselectAll();
        // The enemy is not the player's to select: it is put in the selection as a script would.
        for (CEntity* pEntity : c.aSelection)
            Input().m_Selection.Add(pEntity);
        panel.Update();
        for (CGUIWindow* pFrame : apFrames)
            EXPECT_EQ(pFrame->IsHidden(), pFrame != c.pShown);
        // The upgrade frame accompanies the two friendly single selections, a unit or a building.
        // It is expected hidden for no selection, for several units and for an enemy.
        EXPECT_EQ(panel.m_pUnitUpgradeFrame->IsHidden(),
                  c.pShown != panel.m_pFriendlyUnitFrame && c.pShown != panel.m_pFriendlyBuildingFrame);
        // The units were put straight into the list, so they are taken out of it the same way
        // before the next case.
        Input().m_Selection.RemoveAll();
    }
}

// Compares the caption before and after a rebuild while the selection stays the same two knights.
// A panel that writes texts only when the selection changes would leave the new window's caption
// unfilled.
TEST_F(COverheadInGame, ARebuiltLayoutShowsTheSelectionsTextsAgain)
{
    // The new windows start with their own names as text; the same selection must be written into
    // them again, not taken as already shown.
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", PLAYER, X, Y);
    CEntity* pKnight2 = m_Game.Spawn("Aldor_Knight", PLAYER, X + 3.0f, Y);
    ASSERT_TRUE(pKnight != nullptr && pKnight2 != nullptr);
    COverhead& panel = *g_pOverhead;
    Input().m_Selection.Add(pKnight);
    Input().m_Selection.Add(pKnight2);
    const std::u16string strTwo = TextFormatInt("SelectedUnits", "@COUNT@", 2);
    // The expected text must differ from its key. If the lookup gave back the key alone, a new
    // window that still shows its own name could pass for one that was filled in.
    ASSERT_NE(strTwo, u"SelectedUnits");
    panel.Update();
    EXPECT_EQ(panel.m_pSelectedUnitsText->GetText(), strTwo);
    panel.RebuildLayout();
    // The rebuild creates new windows, so the panel is shown again before the update. The member
    // pointers must also be read afresh, which is why the text window is reached through panel and
    // not through a saved pointer.
    HudTest::ShowPanel();
    panel.Update();
    EXPECT_EQ(panel.m_pSelectedUnitsText->GetText(), strTwo);
    Input().m_Selection.RemoveAll();
}

// Rebuilds the layout at four screen sizes and checks that the first upgrade button lies over the
// upgrade frame but over no visible child of the building frame.
TEST_F(COverheadInGame, TheUpgradeButtonsLeaveTheBuildingFramesTextsFreeAtEverySize)
{
    // A building without an AI of its own gets its player as the console and the scripts give it one.
    CEntity* pQuarry = g_pWorld->m_pAIRivalManager->CreateUnit(
        "StoneQuarry", CEntity::OnGround(CVector3(X - 20.0f, Y - 20.0f, 0.0f)), CMatrix3(), PLAYER);
    ASSERT_NE(pQuarry, nullptr);
    COverhead& panel = *g_pOverhead;
    D3DWrapper& wrapper = *g_pD3DWrapper;
    const uint32_t nOldWidth = wrapper.m_nWidth, nOldHeight = wrapper.m_nHeight;
    // Two rectangles overlap only if they do so on both axes. The comparisons are strict, so
    // windows that merely touch are apart: one from 0 to 10 and one from 10 to 20 do not overlap.
    const auto Overlap = [](const SRect& a, const SRect& b)
    {
        return a.m_nLeft < b.m_nRight && b.m_nLeft < a.m_nRight && a.m_nTop < b.m_nBottom &&
               b.m_nTop < a.m_nBottom;
    };
    const uint32_t aanSizes[4][2] = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    for (const auto& size : aanSizes)
    {
        SCOPED_TRACE(size[0]);
        // The wrapper's size and the desktop window's size have to agree before the rebuild,
        // because the layout is made for the new screen. The windows of the previous size are
        // replaced, so every pointer below is fetched after this.
        wrapper.m_nWidth = size[0];
        wrapper.m_nHeight = size[1];
        g_pGUIManager->m_pDesktop->SetSize(static_cast<int32_t>(size[0]), static_cast<int32_t>(size[1]));
        panel.RebuildLayout();
        HudTest::ShowPanel();
        Input().DeselectAll();
        Input().m_Selection.Add(pQuarry);
        panel.Update();
        ASSERT_FALSE(panel.m_pFriendlyBuildingFrame->IsHidden());
        ASSERT_FALSE(panel.m_aUpgradeButtons.empty());
        CGUIButtonWindow* pMasonry = panel.m_aUpgradeButtons[0];
        ASSERT_FALSE(pMasonry->IsHidden());
        // This text must be visible, since hidden children are skipped below and the check would
        // otherwise miss the text it is meant to protect.
        ASSERT_FALSE(panel.m_pBuildingWorkWaitingWorkerText->IsHidden());
        const SRect rcButton = pMasonry->GetScreenRect();
        EXPECT_TRUE(Overlap(rcButton, panel.m_pUnitUpgradeFrame->GetScreenRect()));
        for (CGUIWindow* pChild : panel.m_pFriendlyBuildingFrame->GetChildren())
        {
            if (pChild->IsHidden())
                continue;
            const SRect rc = pChild->GetScreenRect();
            EXPECT_FALSE(Overlap(rcButton, rc)) << "a shown window of the frame at " << rc.m_nLeft << ", "
                                                << rc.m_nTop << " - " << rc.m_nRight << ", " << rc.m_nBottom;
        }
        Input().m_Selection.RemoveAll();
    }
    // The old size is put back in the same order as above, sizes first and then the rebuild, so
    // that the layout matches the wrapper again.
    wrapper.m_nWidth = nOldWidth;
    wrapper.m_nHeight = nOldHeight;
    g_pGUIManager->m_pDesktop->SetSize(static_cast<int32_t>(nOldWidth), static_cast<int32_t>(nOldHeight));
    panel.RebuildLayout();
    HudTest::ShowPanel();
}

// Follows the highlight through three updates: key held, an owner lost while it is held, and key
// released. Both the model's flat colour and the panel's list of tinted units are checked, as the
// two must agree.
TEST_F(COverheadInGame, HoldingTheKeyHighlightsEveryUnitAndWhatHangsOnItInItsPlayersColour)
{
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", PLAYER, X, Y);
    CEntity* pRider = m_Game.Spawn("Aldor_Worker", PLAYER, X + 2.0f, Y);
    CEntity* pPassenger = m_Game.Spawn("Aldor_Worker", PLAYER, X + 4.0f, Y);
    CEntity* pEnemy = m_Game.Spawn("Aldor_Knight", ENEMY, X + 6.0f, Y);
    CEntity* pPreview = m_Game.Spawn("Aldor_Knight", PLAYER, X + 8.0f, Y);
    ASSERT_TRUE(pKnight && pRider && pPassenger && pEnemy && pPreview);
    for (CEntity* pUnit : {pKnight, pRider, pPassenger, pEnemy, pPreview})
    {
        // The highlight is read from the current model, and the helper below dereferences it
        // without a check.
        ASSERT_NE(pUnit->GetCurrentModel(), nullptr);
        // The highlight goes over the players' units: their generals hold them.
        g_pWorld->m_pAIRivalManager->GetOrCreateGeneral(pUnit->m_nOwner, 1)->TakeEntity(pUnit);
    }
    // Two levels hang on the knight; the preview is never highlighted; the knight wears a tint of
    // its own that the highlight must leave alone.
    pRider->AttachToParent(pKnight);
    pPassenger->AttachToParent(pRider);
    pPreview->m_bNoPlayerTint = true;
    pKnight->GetCurrentModel()->SetTint(0.6f, 0.6f, 1.0f);
    CGameOverhead* pPart = g_pOverhead->m_pGameOverhead;
    ASSERT_NE(pPart, nullptr);

    const auto Highlight = [](const CEntity* pUnit) -> const CModel& { return *pUnit->GetCurrentModel(); };
    // Takes the unit to inspect and the unit whose colour it should have, since attached units are
    // expected in the colour of the one that carries them.
    const auto ExpectColourOf = [&](const CEntity* pUnit, const CEntity* pColourOf, const char* pszWhat)
    {
        // The colour is packed as 0xRRGGBB in the low 24 bits, and the highlight uses half of each
        // channel. A colour of 0xFF8000 gives 0.5 for red, 128 / 255 * 0.5 or about 0.251 for
        // green, and 0 for blue.
        const uint32_t dwColour = GetPlayerColor(pColourOf->GetPlayerSlot());
        const CModel& model = Highlight(pUnit);
        EXPECT_EQ(model.m_bFlatColor, 1) << pszWhat;
        EXPECT_FLOAT_EQ(model.m_vFlatColor.x, static_cast<float>((dwColour >> 16) & 0xFF) / 255.0f * 0.5f)
            << pszWhat;
        EXPECT_FLOAT_EQ(model.m_vFlatColor.y, static_cast<float>((dwColour >> 8) & 0xFF) / 255.0f * 0.5f)
            << pszWhat;
        EXPECT_FLOAT_EQ(model.m_vFlatColor.z, static_cast<float>(dwColour & 0xFF) / 255.0f * 0.5f) << pszWhat;
    };

    // The flag is set directly in place of a key press; the highlight itself is applied in Update.
    g_pOverhead->m_bActionKeyHeld = true;
    g_pOverhead->Update();
    ExpectColourOf(pKnight, pKnight, "the knight");
    ExpectColourOf(pRider, pKnight, "what hangs on the knight");
    ExpectColourOf(pPassenger, pKnight, "what hangs on that");
    ExpectColourOf(pEnemy, pEnemy, "the enemy");
    EXPECT_EQ(Highlight(pPreview).m_bFlatColor, 0);
    // Find returns -1 for a unit that is not in the list, so the knight must have an index and the
    // preview none.
    EXPECT_NE(pPart->m_vecTintedUnits.Find(pKnight), -1);
    EXPECT_EQ(pPart->m_vecTintedUnits.Find(pPreview), -1);

    // An owner lost while the key is held: the highlight goes the next frame.
    const int nEnemyOwner = pEnemy->m_nOwner;
    // Owner -1 stands for no player. The enemy is still in its general's hands here, so the panel
    // has to notice the change by itself and clear the colour it set earlier.
    pEnemy->m_nOwner = -1;
    g_pOverhead->Update();
    EXPECT_EQ(Highlight(pEnemy).m_bFlatColor, 0);
    EXPECT_EQ(pPart->m_vecTintedUnits.Find(pEnemy), -1);
    pEnemy->m_nOwner = nEnemyOwner;

    // The key released: every highlight goes, and the knight's own tint is still there.
    g_pOverhead->m_bActionKeyHeld = false;
    g_pOverhead->Update();
    for (CEntity* pUnit : {pKnight, pRider, pPassenger, pEnemy})
        EXPECT_EQ(Highlight(pUnit).m_bFlatColor, 0);
    EXPECT_EQ(pPart->m_vecTintedUnits.GetSize(), 0);
    // The tint and the flat colour are separate values of the model. Reading back 0.6 and 1.0
    // shows that clearing the highlight did not reset the tint set above.
    EXPECT_FLOAT_EQ(Highlight(pKnight).m_vTint.x, 0.6f);
    EXPECT_FLOAT_EQ(Highlight(pKnight).m_vTint.z, 1.0f);

    // Taken apart from the end of the chain inwards, the reverse of how it was attached.
    pPassenger->DetachFromParent();
    pRider->DetachFromParent();
}

// Renders the console once alone and once as a network host, and records what is drawn through the
// GUI manager. The recorded vertices show which font was used and where the text stands.
TEST_F(COverheadInGame, InANetworkGameTheConsoleWritesInThePanelsFontFromItsConsolePoint)
{
    COverhead& panel = *g_pOverhead;
    ASSERT_NE(g_pRenderHost, nullptr);
    int32_t nX = 0, nY = 0;
    ASSERT_TRUE(g_pRenderHost->GetConsoleOrigin(nX, nY));
    EXPECT_EQ(nX, panel.m_aptConsole[0]);
    EXPECT_EQ(nY, panel.m_aptConsole[1]);
    EXPECT_GT(nY, 0) << "the layout gives the point";

    CConsole* pConsole = g_pConsole;
    ASSERT_NE(pConsole, nullptr);
    const CGUIFont& font = g_pGUIManager->GetFont(CGUIManager::gfUI);
    // The size of a W serves as the column width and row height in the bounds further down.
    int32_t nWidthW = 0, nHeightW = 0;
    g_pRenderHost->GetConsoleGlyphSize(u'W', nWidthW, nHeightW);
    ASSERT_GT(nHeightW, 0);
    pConsole->Print("readable\n");
    pConsole->Open();
    CGuiDrawRecorder recorder;
    // Single player comes first because MakeHost changes the game for the rest of the test; it is
    // undone only after the loop.
    for (bool bNetwork : {false, true})
    {
        SCOPED_TRACE(bNetwork ? "network game" : "single player");
        if (bNetwork)
            m_Game.MakeHost();
        recorder.Clear();
        // The observer is attached for the console's Render alone, so no other window's drawing
        // gets into the record. It must be detached again because the recorder is a local object.
        g_pGUIManager->SetDrawObserver(&recorder);
        pConsole->Render();
        g_pGUIManager->SetDrawObserver(nullptr);
        if (!bNetwork)
        {
            // Alone, the console keeps the debug font, which is not the interface's.
            EXPECT_TRUE(recorder.m_aDraws.empty());
            continue;
        }
        ASSERT_FALSE(recorder.m_aDraws.empty());
        // Starts beyond any real coordinate so that the first vertex replaces both values. Screen
        // y grows downwards, so the bottom is the largest y.
        float fLeft = 1e9f, fBottom = -1e9f;
        for (const auto& draw : recorder.m_aDraws)
        {
            EXPECT_EQ(draw.m_pTexture, font.GetTexture());
            for (const SGUIVertex& v : draw.m_aVertices)
            {
                fLeft = std::min(fLeft, v.m_fX);
                fBottom = std::max(fBottom, v.m_fY);
            }
        }
        // The input line is the lowest row, one glyph height below the point; the lines above it.
        // A glyph wider than its column reaches a little left of it.
        EXPECT_GE(fLeft, static_cast<float>(nX - nWidthW / 2) - 1.0f);
        EXPECT_LE(fLeft, static_cast<float>(nX + nWidthW));
        // The lowest row starts one glyph height below the point and is one glyph high. With y 400
        // and a height of 14 the lowest vertex must lie between 414 and 430, the upper limit
        // including two pixels of slack.
        EXPECT_LE(fBottom, static_cast<float>(nY + 2 * nHeightW + 2));
        EXPECT_GE(fBottom, static_cast<float>(nY + nHeightW));
    }
    pConsole->Close();
    m_Game.MakeSinglePlayer();
}

// Needs no running game, as the distance check is a static function that gets all its values as
// arguments.
TEST(COverheadBarDistance, ATintedUnitHasABarOnlyAsFarAsUnitsAreDrawn)
{
    const CVector3 vEye(0.0f, 0.0f, 0.0f);
    const struct
    {
        float fDistance, fZoom, fObjectsFar, fFarPlane;
        bool bWithin;
    } aCases[] = {
        {49.0f, 1.0f, 50.0f, 1000.0f, true}, {50.0f, 1.0f, 50.0f, 1000.0f, false},
        {90.0f, 2.0f, 50.0f, 1000.0f, true}, {90.0f, 2.0f, 50.0f, 80.0f, false},
        {79.0f, 2.0f, 50.0f, 80.0f, true},   {10.0f, 0.0f, 50.0f, 1000.0f, false},
    };
    for (const auto& c : aCases)
        EXPECT_EQ(COverhead::IsWithinBarDistance(CVector3(0.0f, c.fDistance * 0.6f, c.fDistance * 0.8f), vEye,
                                                 c.fZoom, c.fObjectsFar, c.fFarPlane),
                  c.bWithin)
            << c.fDistance << " at zoom " << c.fZoom << ", " << c.fObjectsFar << ", far " << c.fFarPlane;
}

// Each unit stands for one reason to be listed or left out: selected, tinted and near, tinted but
// not drawn, tinted but too far, and not listed at all. Selected units come first, then tinted
// ones in sight, then the hovered one, none of them twice.
TEST_F(COverheadInGame, TheBarsTakeTheSelectionTheTintedUnitsInSightAndTheHoveredUnitOnce)
{
    CEntity* pSelected = m_Game.Spawn("Aldor_Knight", PLAYER, X, Y);
    CEntity* pNear = m_Game.Spawn("Aldor_Knight", PLAYER, X + 4.0f, Y);
    CEntity* pUndrawn = m_Game.Spawn("Aldor_Knight", ENEMY, X - 4.0f, Y);
    CEntity* pFar = m_Game.Spawn("Aldor_Knight", PLAYER, X + 30.0f, Y + 30.0f);
    CEntity* pOther = m_Game.Spawn("Aldor_Knight", PLAYER, X, Y + 6.0f);
    ASSERT_TRUE(pSelected && pNear && pUndrawn && pFar && pOther);
    COverhead& panel = *g_pOverhead;
    ASSERT_NE(panel.m_pGameOverhead, nullptr);
    D3DWrapper& view = *g_pD3DWrapper;
    const CVector3 vSavedEye = view.m_vCameraPos;
    const float fSavedObjectsFar = view.m_fObjectsFarPlane;
    // The eye is 20 behind the selected knight, which puts pNear about 20.4 away and pFar about
    // 58.3. pUndrawn is as close as pNear, so only its missing mesh can keep it out.
    view.m_vCameraPos = CVector3(X, Y - 20.0f, pNear->m_vPosition.z);
    // Dividing by the zoom cancels the multiplication in the distance check, so the limit is 40
    // whatever the camera's zoom is.
    view.m_fObjectsFarPlane = 40.0f / GetCameraZoom();

    // Drawn now: a level of detail is on screen (the undrawn one has none).
    std::vector<std::pair<CModelLod*, CModelMesh*>> aSavedMeshes;
    for (CEntity* pEntity : {pSelected, pNear, pFar, pOther, pUndrawn})
    {
        CModel* pModel = pEntity->GetCurrentModel();
        ASSERT_NE(pModel, nullptr);
        // GetLod gives only read access, so the const is cast away to set the mesh by hand. The
        // old pointer is saved first and put back at the end of the test.
        auto& lod = const_cast<CModelLod&>(pModel->GetLod());
        aSavedMeshes.push_back({&lod, lod.m_pMesh});
        lod.m_pMesh = pEntity == pUndrawn ? nullptr : pModel->GetCoarsestLodMesh();
        ASSERT_TRUE(pEntity == pUndrawn || lod.m_pMesh != nullptr);
    }
    Input().m_Selection.Add(pSelected);
    CEntityVector& tinted = panel.m_pGameOverhead->m_vecTintedUnits;
    // pSelected is in both lists, which checks that a selected unit does not get a second bar from
    // the tinted list.
    for (CEntity* pEntity : {pFar, pSelected, pUndrawn, pNear})
        tinted.Add(pEntity);

    const struct
    {
        const char* pszName;
        CEntity* pHovered;
        bool bAddedByHover;
    } aCases[] = {
        {"nothing hovered", nullptr, false},
        {"an unlisted unit hovered", pOther, true},
        {"a selected unit hovered", pSelected, false},
        {"a tinted unit in sight hovered", pNear, false},
        {"a tinted unit out of sight hovered", pFar, true},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        std::vector<CEntity*> aList;
        EXPECT_EQ(panel.GatherHealthBars(aList, c.pHovered), c.bAddedByHover);
        std::vector<CEntity*> aExpected = {pSelected, pNear};
        if (c.bAddedByHover)
            aExpected.push_back(c.pHovered);
        EXPECT_EQ(aList, aExpected);
    }

    for (auto& [pLod, pMesh] : aSavedMeshes)
        pLod->m_pMesh = pMesh;
    tinted.RemoveAll();
    view.m_vCameraPos = vSavedEye;
    view.m_fObjectsFarPlane = fSavedObjectsFar;
}

// The same cursor position is picked three times: before the box, while it is drawn and after it
// is reset. Only the box changes, so it alone accounts for the missing unit.
TEST_F(COverheadInGame, WhileASelectionBoxIsDraggedNoUnitCountsAsHovered)
{
    const CVector3 vGround(X, Y, 0.0f);
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", PLAYER, X, Y);
    ASSERT_NE(pKnight, nullptr);
    // The eye above and behind the knight, the cursor on its body in the middle of the screen.
    CCamera& camera = *m_Game.m_pApp->m_pCamera;
    // The camera is released from anything it follows and from its height limits, so that neither
    // moves it away from the view set below.
    camera.BindToThing(nullptr, false);
    camera.m_bHeightBoundaries = 0;
    // Aims at half the knight's height, since its position is on the ground and a ray through the
    // feet could easily miss the body.
    const CVector3 vBody = pKnight->m_vPosition + CVector3(0.0f, 0.0f, pKnight->GetHeight() * 0.5f);
    camera.LookAt(vBody + CVector3(-12.0f, -8.0f, 16.0f), vBody, CVector3(0.0f, 0.0f, 1.0f), true);
    // A full pass of the game runs with the new view before anything is picked.
    ASSERT_TRUE(m_Game.m_pApp->RunOnePass());
    const D3DWrapper& view = *g_pD3DWrapper;
    g_pCursor->SetPosition(static_cast<float>(view.m_nWidth / 2), static_cast<float>(view.m_nHeight / 2));
    // Drops the remembered pick so that the next one is worked out for the new camera and cursor
    // position.
    g_pCursor->ClearPickCache();
    ASSERT_EQ(g_pOverhead->PickHoveredEntity(), pKnight) << "the cursor rests on the knight";

    CAIInputManager& input = Input();
    // Sets up a drag by hand: a start point on the ground and two screen points in the polygon.
    // The ASSERT below confirms that this is enough for the input manager to report a drawn box.
    input.m_vLassoStart = vGround;
    input.m_aLassoPolygon.Add(SPoint2D{10.0f, 10.0f});
    input.m_aLassoPolygon.Add(SPoint2D{200.0f, 150.0f});
    ASSERT_TRUE(input.IsLassoDrawn());
    EXPECT_EQ(g_pOverhead->PickHoveredEntity(), nullptr);
    input.ResetDrag();
    EXPECT_EQ(g_pOverhead->PickHoveredEntity(), pKnight) << "the box let go, the knight is hovered again";
}

// Puts a worker and a knight in group 1, then compares the screen rectangles of the tab and its
// visible icons with the panel's own windows, the slider's row and each other.
TEST_F(COverheadInGame, TheGroupTabsAndTheirColumnsStandAboveTheToolbarClearOfThePanelsWindows)
{
    COverhead& panel = *g_pOverhead;
    for (const char* pszType : {"Aldor_Worker", "Aldor_Knight"})
    {
        CEntity* pUnit = m_Game.Spawn(pszType, PLAYER, X, Y);
        ASSERT_NE(pUnit, nullptr) << pszType;
        Input().AddToGroup(pUnit, 1);
    }
    panel.Update();
    CGUIButtonWindow* pTab = panel.m_aGroupButtons[0];
    ASSERT_FALSE(pTab->IsHidden());
    const SRect rcTab = pTab->GetScreenRect();
    const SRect rcPanel = panel.m_pMainWindow->GetScreenRect();
    const SRect rcSlider = panel.m_pSpeedSlider->GetScreenRect();

    // The panel's own windows: the tab and the icons cover none of them.
    std::vector<CGUIWindow*> aPanelWindows = {panel.m_pSelectedUnitWindow, panel.m_pMapWindow,
                                              panel.m_pSpeedSlider};
    aPanelWindows.push_back(panel.m_pTogetherButton);
    aPanelWindows.push_back(panel.m_pMissionButton);
    for (CGUIButtonWindow* pButton : panel.m_aFormationButtons)
        aPanelWindows.push_back(pButton);
    const auto Overlap = [](const SRect& a, const SRect& b)
    {
        return a.m_nLeft < b.m_nRight && b.m_nLeft < a.m_nRight && a.m_nTop < b.m_nBottom &&
               b.m_nTop < a.m_nBottom;
    };

    // The tab goes first and the icons follow from bottom to top, which the stacking check below
    // relies on when it compares each entry with the one before it.
    std::vector<SRect> aShown = {rcTab};
    for (int j = 0; j < 2; ++j)
        if (!panel.m_aGroupNumbers[static_cast<size_t>(j)]->IsHidden())
            aShown.push_back(panel.m_aGroupNumbers[static_cast<size_t>(j)]->GetScreenRect());
    for (size_t i = 0; i < aShown.size(); ++i)
    {
        const SRect& rc = aShown[i];
        for (CGUIWindow* pWindow : aPanelWindows)
            EXPECT_FALSE(Overlap(rc, pWindow->GetScreenRect())) << i;
        // Above the toolbar (the slider's row), over the bottom of the view, not in its middle.
        EXPECT_LE(rc.m_nBottom, rcSlider.m_nTop) << i;
        // Limits how far up the column may reach: with the main window's top at 500, nothing may
        // start above 250.
        EXPECT_GE(rc.m_nTop, rcPanel.m_nTop - 250) << i;
        // Each icon stands on the one before it, the first on the tab.
        if (i > 0)
        {
            // Smaller y is higher on the screen, so an icon's bottom must not lie below the top of
            // its predecessor. Equal values are allowed, as the two then just touch.
            EXPECT_LE(rc.m_nBottom, aShown[i - 1].m_nTop) << i;
        }
    }
    // Empties the group and updates the panel, so that the tab does not keep showing units of this
    // test.
    Input().m_aGroups[1].RemoveAll();
    panel.Update();
}

// Checks the caption after one step down from normal speed and again at the largest speed, where
// the text must still fit beside the slider.
TEST_F(COverheadInGame, TheSpeedCaptionReadsTheSpeedTheKeysChoose)
{
    COverhead& panel = *g_pOverhead;
    const float fSpeed = panel.GetChosenSpeed();
    panel.SetGameSpeed(1.0f);
    // One step down from 1.0 is expected to be 0.75, which the caption shows as 75.
    panel.DecreaseSpeed();
    panel.Update();
    EXPECT_EQ(panel.m_pSpeedText->GetText(), TextFormatInt("SpeedReadout", "@SPEED@", 75));
    // Looks for the digits themselves. The comparison above formats both sides through the same
    // text entry, so it would also hold if that entry had no place for the number.
    EXPECT_NE(panel.m_pSpeedText->GetText().find(u"75"), std::u16string::npos);
    panel.SetGameSpeed(GetOverheadLargestSpeed());
    panel.Update();
    const int32_t nLargest = COverhead::GetSpeedPercent(GetOverheadLargestSpeed(), 1.0f);
    EXPECT_EQ(panel.m_pSpeedText->GetText(), TextFormatInt("SpeedReadout", "@SPEED@", nLargest));
    // The longest reading stays left of the slider.
    EXPECT_LE(panel.m_pSpeedText->GetScreenRect().m_nRight, panel.m_pSpeedSlider->GetScreenRect().m_nLeft);
    panel.SetGameSpeed(fSpeed);
}

// Takes the characters from the texts that CFlyingHits really builds, so a change in how the
// numbers are written is checked against the font as well.
TEST_F(COverheadInGame, EveryCharacterOfTheRisingNumbersHasAGlyphInTheirFont)
{
    const CGUIFont* pFont = g_pGUIManager->FindFont("UISmallNumbers");
    ASSERT_NE(pFont, nullptr);
    CFlyingHits hits;
    // One positive hit with a second value and one negative hit without, so that both signs pass
    // through the formatting.
    hits.AddHit(25, 30, nullptr, 0xFFFFFF00u, false);
    hits.AddHit(-12, 0, nullptr, 0xFF00FF00u, false);
    for (int i = 0; i < hits.GetCount(); ++i)
        for (const char* p = hits.GetText(i).GetString(); *p != '\0'; ++p)
            EXPECT_TRUE(pFont->HasGlyph(static_cast<char16_t>(static_cast<unsigned char>(*p))))
                << hits.GetText(i).GetString() << ": '" << *p << "'";
}
