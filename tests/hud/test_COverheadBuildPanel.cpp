// The build panel in the started sample game: which buildings get buttons and where, the counts,
// the tooltips with costs and what is missing, opening and closing by every way the player has;
// the upgrade buttons of one selected unit; the upgrade descriptions' numbers.

#include "PanelGame.h"

#include "hud/COverhead.h"

#include "control/CAIInputManager.h"
#include "core/CStringTable.h"
#include "core/LocalizedText.h"
#include "hud/HudServices.h"
#include "platform/TempFolder.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/CGeneralProxy.h"
#include "support/UnitTestGame.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/UIServices.h"
#include "units/CEntity.h"
#include "units/CModelDescriptionReader.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SRequirements.h"
#include "units/SUnitDescription.h"
#include "units/SUpgradeDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The player whose panel is shown. The general, the building types, the nation and the worker are
// all asked for by this number.
constexpr int PLAYER = 0;
// The worker's place. Other entities are spawned 5 to 15 off it along one or both axes, so that
// they do not share its spot.
constexpr float X = 100.0f;
constexpr float Y = 100.0f;
using Cells = std::vector<std::pair<int32_t, int32_t>>;

// The tests start from a running game with one worker, no building class closed and 1000 of each
// resource, so a test has to spoil just the condition it is about. They act by SelectWorker and
// Click or call OpenBuildPanel directly, then read the windows held by g_pOverhead, which they
// find by m_nUserID: a command number, a building type or -1 for cancel. A change of selection,
// stock or buildings is followed by Update before the windows are read, because that call brings
// the panel up to date.
class COverheadBuildPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        HudTest::PreparePanelGame(m_Game, PLAYER, X, Y);
        // A fatal failure inside PreparePanelGame returns from that function alone. It has to be
        // asked for here, or the setup would go on with a game that is not prepared.
        if (HasFatalFailure())
            return;
        HudTest::ShowPanel();
        // Closing works on a whole building class, so the tests begin with none closed. TearDown
        // makes the same call to undo what a test closed.
        General().SetAllBuildingsAvailable(true);
        // Wood, stone and iron, in that order. The test of a missing resource later sets the first
        // number to 0 and leaves the other two at 1000.
        General().SetResources(1000, 1000, 1000);
        m_pWorker = m_Game.Spawn("Aldor_Worker", PLAYER, X, Y);
        ASSERT_NE(m_pWorker, nullptr);
    }
    void TearDown() override
    {
        // An assertion that stops a test halfway still leads here, so a panel or a placement it
        // left open is ended before the selection goes.
        g_pOverhead->CloseBuildPanel();
        Input().CancelPlacement();
        Input().DeselectAll();
        General().SetAllBuildingsAvailable(true);
    }

    static CAIInputManager& Input() { return HudTest::LocalInput(); }
    // The general holds what the tests change: the stock, the closed building classes, the
    // upgrades and the entities given to it by TakeEntity.
    static CAIGeneral& General() { return *g_pWorld->m_pAIRivalManager->GetOrCreateGeneral(PLAYER, 1); }
    static const CUnitDescriptionManager& Types() { return *g_GameTables.m_pUnitDescriptions; }
    // Turns a type index into its unit class. Availability and requirements are set by class while
    // the buttons carry types, so the tests need both.
    static int ClassOf(int nType) { return Types().DeriveUnitClassOf(nType, g_GameTables.m_pAIDescriptions); }

    // The panel's building types that have a build picture at the panel's size class, in order.
    static std::vector<int> PicturedTypes()
    {
        // The order of the proxy's list is kept, because the position in the result is what the
        // tests turn into a cell.
        std::vector<int> aTypes, aPictured;
        g_pWorld->m_pAIRivalManager->GetGeneralProxy().GetBuildingTypes(PLAYER, aTypes);
        for (int nType : aTypes)
        {
            // A type can lack the build icon set altogether, or have one whose texture name is
            // empty at the size class in use. Both count as having no picture.
            const SIconSet* pSet = Types().GetDescription(nType)->m_apIcons[ikBUTTON_BUILD].get();
            if (pSet != nullptr && !pSet->m_aSizes[g_pOverhead->m_nSizeClass].m_strTexture.IsEmpty())
                aPictured.push_back(nType);
        }
        return aPictured;
    }

    // A press and a release at the middle of the window, as the cursor sends them.
    static void Click(CGUIWindow* pWindow)
    {
        // The messages carry screen positions, so the window's rectangle is taken on the screen
        // and not in its parent. A window from 10 to 21 is hit at (10 + 21) / 2 = 15.
        const SRect rc = pWindow->GetScreenRect();
        SGUIMessage msg;
        msg.m_nX = (rc.m_nLeft + rc.m_nRight) / 2;
        msg.m_nY = (rc.m_nTop + rc.m_nBottom) / 2;
        // The move goes first, so that the cursor is over the window before the button goes down.
        g_pGUIManager->SendMessage(GM_MOUSEMOVE, msg);
        msg.m_bDown = 1;
        g_pGUIManager->SendMessage(GM_BUTTON, msg);
        // The same message serves for the release: the position stays and only the down flag
        // changes, which makes the pair a click on one spot.
        msg.m_bDown = 0;
        g_pGUIManager->SendMessage(GM_BUTTON, msg);
    }

    // A hidden button is returned like a shown one, so a caller that needs it visible has to ask
    // IsHidden as well. Null means that no button has this command.
    static CGUIButtonWindow* CommandButton(int32_t nCommand)
    {
        for (auto& pair : g_pOverhead->m_aCommandButtons)
            if (pair.first->m_nUserID == nCommand)
                return pair.first;
        return nullptr;
    }

    // Build buttons carry their building type as user id. Null means that the panel has no button
    // for the type, which is also the answer once closing has emptied the list.
    static CGUIButtonWindow* BuildButton(int nType)
    {
        for (CGUIButtonWindow* pButton : g_pOverhead->m_aBuildButtons)
            if (pButton->m_nUserID == nType)
                return pButton;
        return nullptr;
    }

    // The worker selected and the panel refreshed, so that the Build command shows.
    void SelectWorker()
    {
        // Clearing first leaves the worker as the sole selected unit, whatever an earlier step had
        // selected.
        Input().DeselectAll();
        Input().Select(m_pWorker);
        g_pOverhead->Update();
    }

    CUnitTestGame m_Game;
    CEntity* m_pWorker = nullptr;
};
} // namespace

// Cells are column and row, and the result has one entry for each type, pictured or not. Just the
// pictured ones are counted: number n, from 0, goes to column n % 5 and row n / 5. The eleventh
// has n = 10 and so stands at {0, 2}.
TEST(COverheadBuildCells, PicturedTypesFillRowsOfFiveAndTypesWithoutPictureLeaveNoGap)
{
    const struct
    {
        const char* pszName;
        // One flag per type. In {true, false, true} the second type gets {-1, -1} and the third is
        // pictured number 1, so it takes {1, 0} and not {2, 0}.
        std::vector<bool> abPictured;
        Cells aCells;
    } aCases[] = {
        {"six", {true, true, true, true, true, true}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 1}}},
        {"second without picture", {true, false, true}, {{0, 0}, {-1, -1}, {1, 0}}},
        {"none pictured", {false, false}, {{-1, -1}, {-1, -1}}},
        {"eleven",
         std::vector<bool>(11, true),
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {0, 2}}},
        {"empty", {}, {}},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(COverhead::LayBuildCells(c.abPictured), c.aCells);
    }
}

TEST_F(COverheadBuildPanel, ButtonsTakeTheirCellsAndAnUnavailableTypeKeepsItsCellEmpty)
{
    const std::vector<int> aPictured = PicturedTypes();
    // Six are needed because the sixth is the first to stand in the second row.
    ASSERT_GE(aPictured.size(), 6u);
    // The third pictured type's class closed; no other of the first six shares it.
    const int nClosed = ClassOf(aPictured[2]);
    // Closing a class takes away the button of each type in it. Were the class shared with another
    // of these six, a second button would be missing and the expected cells below would be wrong.
    for (size_t i = 0; i < 6; ++i)
        ASSERT_TRUE(i == 2 || ClassOf(aPictured[i]) != nClosed) << i;
    // Closed before the panel opens, so the buttons are made with the class already unavailable.
    General().SetBuildingUnavailable(nClosed);
    SelectWorker();
    // Command 0 is Build. It has to be visible before the click, since CommandButton also finds
    // hidden buttons.
    ASSERT_TRUE(CommandButton(0) != nullptr && !CommandButton(0)->IsHidden());
    Click(CommandButton(0));
    ASSERT_TRUE(g_pOverhead->IsBuildPanelOpen());
    // The panel takes the place of the selected unit's window, which stays hidden while it is
    // open.
    EXPECT_TRUE(g_pOverhead->m_pSelectedUnitWindow->IsHidden());

    EXPECT_EQ(BuildButton(aPictured[2]), nullptr);
    // Of the layout's pairs, the values ending in 0 are the distance between cells and those
    // ending in 1 are the position of the first cell.
    const int32_t nStepX = g_pOverhead->GetLayoutInt("BuildButtonStepX0");
    const int32_t nStepY = g_pOverhead->GetLayoutInt("BuildButtonStepY0");
    const int32_t nX0 = g_pOverhead->GetLayoutInt("BuildButtonStepX1");
    const int32_t nY0 = g_pOverhead->GetLayoutInt("BuildButtonStepY1");
    // Unlike a type without a picture, a closed type keeps its cell, so {2, 0} is left out here
    // and nothing moves up. The fourth pictured type still stands at {3, 0}.
    const Cells aExpected = {{0, 0}, {1, 0}, {3, 0}, {4, 0}, {0, 1}};
    // Indices into aPictured, running parallel to aExpected. Index 2 is the closed type, and index
    // 5 opens the second row at {0, 1}.
    const size_t anPictured[5] = {0, 1, 3, 4, 5};
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        CGUIButtonWindow* pButton = BuildButton(aPictured[anPictured[i]]);
        ASSERT_NE(pButton, nullptr);
        // The layout's numbers are relative to the panel, hence the rectangle in the parent.
        // Column 3 starts at nX0 + 3 * nStepX.
        const SRect rc = pButton->GetRectInParent();
        EXPECT_EQ(rc.m_nLeft, nX0 + nStepX * aExpected[i].first);
        EXPECT_EQ(rc.m_nTop, nY0 + nStepY * aExpected[i].second);
    }
    // Only types the nation builds and that have pictures got buttons.
    std::vector<int> aTypes;
    g_pWorld->m_pAIRivalManager->GetGeneralProxy().GetBuildingTypes(PLAYER, aTypes);
    for (CGUIButtonWindow* pButton : g_pOverhead->m_aBuildButtons)
        EXPECT_NE(std::find(aPictured.begin(), aPictured.end(), pButton->m_nUserID), aPictured.end());
    // One less for the closed type. This also needs the pictured types after the sixth to be of
    // other classes than nClosed.
    EXPECT_EQ(g_pOverhead->m_aBuildButtons.size(), aPictured.size() - 1);
}

TEST_F(COverheadBuildPanel, ThePanelClosesByBuildAgainByCancelByAPlacementAndWhenBuildIsLost)
{
    // A type the player can build now.
    std::vector<int> aBuildable;
    // This list is narrower than GetBuildingTypes: it holds what can be built at this moment, with
    // the stock and the buildings the player now has.
    g_pWorld->m_pAIRivalManager->GetGeneralProxy().GetBuildableTypes(PLAYER, aBuildable);
    int nType = -1;
    // The test on nType < 0 keeps the first match. A type has to be in both lists, since without a
    // picture it would have no button to click.
    for (int nPictured : PicturedTypes())
        if (nType < 0 && std::find(aBuildable.begin(), aBuildable.end(), nPictured) != aBuildable.end())
            nType = nPictured;
    ASSERT_GE(nType, 0);

    // Build twice: open, then closed, the selection area back.
    SelectWorker();
    Click(CommandButton(0));
    EXPECT_TRUE(g_pOverhead->IsBuildPanelOpen());
    Click(CommandButton(0));
    EXPECT_FALSE(g_pOverhead->IsBuildPanelOpen());
    EXPECT_FALSE(g_pOverhead->m_pSelectedUnitWindow->IsHidden());
    // Closing drops the buttons, so a pointer from BuildButton is good for one opening of the
    // panel. The steps below look their button up again after each OpenBuildPanel.
    EXPECT_TRUE(g_pOverhead->m_aBuildButtons.empty());

    // The cancel button closes and places nothing.
    g_pOverhead->OpenBuildPanel();
    CGUIButtonWindow* pCancel = nullptr;
    // The cancel button is a child of the panel but not one of m_aBuildButtons. Its user id of -1
    // cannot be mistaken for a type, as those start at 0.
    for (CGUIWindow* pChild : g_pOverhead->m_pBuildPanel->GetChildren())
        if (pChild->GetType() == GWT_BUTTON && pChild->m_nUserID == -1)
            pCancel = static_cast<CGUIButtonWindow*>(pChild);
    ASSERT_NE(pCancel, nullptr);
    Click(pCancel);
    EXPECT_FALSE(g_pOverhead->IsBuildPanelOpen());
    EXPECT_EQ(Input().m_pBuildingPreview, nullptr);

    // A building's button starts its placement and closes the panel.
    g_pOverhead->OpenBuildPanel();
    CGUIButtonWindow* pButton = BuildButton(nType);
    ASSERT_NE(pButton, nullptr);
    // Update sets whether the button can be pressed from the present stock. The check after it
    // makes sure that the click below meets an active button.
    g_pOverhead->Update();
    ASSERT_FALSE(pButton->m_bInactive);
    Click(pButton);
    EXPECT_FALSE(g_pOverhead->IsBuildPanelOpen());
    ASSERT_NE(Input().m_pBuildingPreview, nullptr);
    EXPECT_EQ(Input().m_pBuildingPreview->m_nType, nType);
    // The placement just started is ended, so that the last part begins without one.
    Input().CancelPlacement();

    // A selection that cannot build closes the panel in the next frame; an open does nothing then.
    g_pOverhead->OpenBuildPanel();
    ASSERT_TRUE(g_pOverhead->IsBuildPanelOpen());
    Input().DeselectAll();
    // Deselecting alone is not expected to close the panel. The selection is looked at again in
    // Update, which stands for the next frame here.
    g_pOverhead->Update();
    EXPECT_FALSE(g_pOverhead->IsBuildPanelOpen());
    g_pOverhead->OpenBuildPanel();
    EXPECT_FALSE(g_pOverhead->IsBuildPanelOpen());
}

TEST_F(COverheadBuildPanel, ButtonsCountTheOwnBuildingsAndSayWhatIsMissing)
{
    const std::vector<int> aPictured = PicturedTypes();
    ASSERT_FALSE(aPictured.empty());
    const int nType = aPictured[0];
    const SUnitDescription* pType = Types().GetDescription(nType);
    SelectWorker();
    g_pOverhead->OpenBuildPanel();
    // This pointer is used to the end of the test, which holds because the panel is not closed and
    // opened again in between.
    CGUIButtonWindow* pButton = BuildButton(nType);
    ASSERT_NE(pButton, nullptr);
    // The count is a text window inside the button. With no building owned there is no such child,
    // which the lambda reports as "none"; two or more would read the same.
    const auto Count = [pButton]() -> std::u16string
    {
        const auto aTexts = pButton->GetChildrenOfType(GWT_STATIC_TEXT);
        return aTexts.size() == 1 ? static_cast<CGUIStaticTextWindow*>(aTexts[0])->GetText() : u"none";
    };
    const int nOwned = Input().CountOwnUnitsLike(nType);
    g_pOverhead->Update();
    // The expected text is one digit made from its character code, so 3 becomes u'0' + 3, which is
    // u"3". This form holds for counts up to 9.
    EXPECT_EQ(Count(), nOwned == 0 ? u"none" : std::u16string(1, static_cast<char16_t>(u'0' + nOwned)));

    CEntity* pBuilt = m_Game.Spawn(pType->m_strType.GetString(), PLAYER, X + 15.0f, Y + 15.0f);
    ASSERT_NE(pBuilt, nullptr);
    // The spawned building is handed to the general before it is counted, so that it is among the
    // player's own.
    General().TakeEntity(pBuilt);
    const int nNow = Input().CountOwnUnitsLike(nType);
    ASSERT_GT(nNow, 0);
    g_pOverhead->Update();
    EXPECT_EQ(Count(), std::u16string(1, static_cast<char16_t>(u'0' + nNow)));

    // The tooltip: the name, then the cost lines, then the description.
    const std::u16string strTooltip = pButton->GetTooltip();
    char szKey[96];
    std::snprintf(szKey, sizeof(szKey), "UnitName_%s", pType->m_strType.GetString());
    // With a start position of 0, rfind tries the very beginning and nothing else, so a result of
    // 0 means that the tooltip starts with the name and a line break.
    EXPECT_EQ(strTooltip.rfind(GetLocalizedText(szKey) + u"\n", 0), 0u);
    std::snprintf(szKey, sizeof(szKey), "UnitDescription_%s", pType->m_strType.GetString());
    EXPECT_NE(strTooltip.find(GetLocalizedText(szKey)), std::u16string::npos);
    std::u16string strCost;
    // The cost lines are made by the same proxy call with the type's own numbers, so the test
    // follows the sample data and does not repeat its prices.
    g_pWorld->m_pAIRivalManager->GetGeneralProxy().GetResourcesText(
        strCost, PLAYER, pType->m_Requirements.m_nWood, pType->m_Requirements.m_nStone,
        pType->m_Requirements.m_nIron, true);
    EXPECT_NE(strTooltip.find(strCost), std::u16string::npos);

    // With no wood, the type cannot be built now and its button goes inactive; the cost reads low.
    if (pType->m_Requirements.m_nWood > 0)
    {
        General().SetResources(0, 1000, 1000);
        g_pOverhead->Update();
        EXPECT_TRUE(pButton->m_bInactive);
        // The low text names the full price and not what is lacking: a price of 30 with no wood in
        // stock and one with 20 in stock both read 30.
        EXPECT_NE(pButton->GetTooltip().find(
                      TextFormatInt("BuildResources_WoodLow", "@COST@", pType->m_Requirements.m_nWood)),
                  std::u16string::npos);
    }
}

TEST_F(COverheadBuildPanel, MissingBuildingsAndUpgradesAreListedWithTheirSeparators)
{
    // Three building classes the player has none of, by their nation's pictured types' names.
    const int anClasses[3] = {ucLUMBERMILL, ucSTONEQUARRY, ucBLACKSMITH};
    std::vector<std::u16string> aNames;
    const int nNation = g_pWorld->m_pAIRivalManager->GetGeneralProxy().GetNation(PLAYER);
    for (int nClass : anClasses)
    {
        // A class the player already has would drop out of the list, so the names expected below
        // need a count of 0.
        ASSERT_EQ(g_pWorld->m_pAIRivalManager->GetGeneralProxy().CountEntitiesOfClass(PLAYER, nClass, -1), 0);
        // A requirement names a class, but the text shows a building's name. The nation decides
        // which type stands for the class.
        const SUnitDescription* pType = Types().FindByClassAndNation(nClass, nNation, true);
        ASSERT_NE(pType, nullptr) << nClass;
        char szKey[96];
        std::snprintf(szKey, sizeof(szKey), "UnitName_%s", pType->m_strType.GetString());
        aNames.push_back(GetLocalizedText(szKey));
    }
    const std::u16string strSeparator = GetLocalizedText("Build_RequiredBuildings_Separator");
    const std::u16string strLast = GetLocalizedText("Build_RequiredBuildings_LastSeparator");
    ASSERT_FALSE(strSeparator.empty());
    // With equal separators the case of three names could not show that the last pair is joined
    // differently.
    ASSERT_NE(strSeparator, strLast);
    const struct
    {
        int nCount;
        std::u16string strList;
    } aCases[] = {
        {1, aNames[0]},
        {2, aNames[0] + strLast + aNames[1]},
        {3, aNames[0] + strSeparator + aNames[1] + strLast + aNames[2]},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.nCount);
        SRequirements requirements;
        for (int i = 0; i < c.nCount; ++i)
            requirements.m_aRequiredBuildings.Add(anClasses[i]);
        const std::u16string strText = g_pOverhead->GetRequirementsText(requirements, nullptr);
        EXPECT_NE(strText.find(TextFormatString("Build_RequiredBuildings", "@BUILDINGS@", c.strList)),
                  std::u16string::npos);
        // JoinNames takes the keys of the separators, not their texts, and is given the first
        // nCount names in the order of the requirements.
        EXPECT_EQ(COverhead::JoinNames(std::vector<std::u16string>(aNames.begin(), aNames.begin() + c.nCount),
                                       "Build_RequiredBuildings_Separator",
                                       "Build_RequiredBuildings_LastSeparator"),
                  c.strList);
    }

    // A building the player has drops out of the list; an upgrade shows by its name's first line
    // until the player has it.
    CEntity* pHouse = m_Game.Spawn("Aldor_House", PLAYER, X + 15.0f, Y - 15.0f);
    ASSERT_NE(pHouse, nullptr);
    General().TakeEntity(pHouse);
    SRequirements requirements;
    // The owned class goes in first, so dropping it also has to leave no separator before the name
    // that remains.
    requirements.m_aRequiredBuildings.Add(pHouse->GetUnitClass());
    requirements.m_aRequiredBuildings.Add(anClasses[0]);
    const int nMasonry = Types().GetUpgradeIndex("Masonry");
    ASSERT_GE(nMasonry, 0);
    requirements.m_aRequiredUpgrades.Add(nMasonry);
    std::u16string strText = g_pOverhead->GetRequirementsText(requirements, nullptr);
    EXPECT_NE(strText.find(TextFormatString("Build_RequiredBuildings", "@BUILDINGS@", aNames[0])),
              std::u16string::npos);
    std::u16string strMasonry = GetLocalizedText("Masonry");
    // Cuts the text to its first line. The string must have a line break: without one, find gives
    // npos, a length that resize cannot take.
    strMasonry.resize(strMasonry.find(u'\n'));
    EXPECT_NE(strText.find(TextFormatString("Build_RequiredUpgrades", "@UPGRADES@", strMasonry)),
              std::u16string::npos);
    // The requirement itself is unchanged. Owning the upgrade is what removes its name from the
    // text.
    General().AddUpgrade(nMasonry);
    strText = g_pOverhead->GetRequirementsText(requirements, nullptr);
    EXPECT_EQ(strText.find(strMasonry), std::u16string::npos);
}

TEST_F(COverheadBuildPanel, TheUpgradeButtonsOfferTheUnitsUpgradesAndTheRunningOneBlinks)
{
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", PLAYER, X + 5.0f, Y);
    ASSERT_NE(pKnight, nullptr);
    Input().DeselectAll();
    Input().Select(pKnight);
    g_pOverhead->Update();
    CDynArray<int32_t> aOffered;
    pKnight->GetUpgradeButtons(aOffered);
    ASSERT_GT(aOffered.GetSize(), 0);
    // The unit may offer more upgrades than there are buttons, and then the number of buttons is
    // the limit. Buttons from nShown on have to be hidden.
    const size_t nShown = std::min<size_t>(aOffered.GetSize(), COverhead::UPGRADE_BUTTONS);
    for (size_t i = 0; i < g_pOverhead->m_aUpgradeButtons.size(); ++i)
        EXPECT_EQ(g_pOverhead->m_aUpgradeButtons[i]->IsHidden(), i >= nShown) << i;
    CGUIButtonWindow* pFirst = g_pOverhead->m_aUpgradeButtons[0];
    const std::u16string strDescription = COverhead::GetUpgradeDescription(aOffered[0]);
    // Just the beginning is compared, because other text may follow the description while the
    // upgrade is still on offer.
    EXPECT_EQ(pFirst->GetTooltip().rfind(strDescription, 0), 0u);
    EXPECT_FALSE(pFirst->IsChecked());

    // A press starts it; the button then shows the running upgrade, checked and not pressable.
    ASSERT_FALSE(pFirst->m_bInactive);
    Click(pFirst);
    // The buttons follow the order of GetUpgradeButtons, so the first one has to start the first
    // upgrade offered.
    ASSERT_EQ(pKnight->GetUpgradeInProgress(), aOffered[0]);
    g_pOverhead->Update();
    EXPECT_TRUE(pFirst->IsChecked());
    EXPECT_TRUE(pFirst->m_bMouseTransparent);
    EXPECT_FALSE(pFirst->IsHidden());
    // While the upgrade runs the whole tooltip is compared: the notice, the description and
    // nothing after it.
    EXPECT_EQ(pFirst->GetTooltip(), GetLocalizedText("UpgradeUnderConstruction") + strDescription);
    // The running upgrade takes the first button, and the others are hidden until it ends.
    for (size_t i = 1; i < g_pOverhead->m_aUpgradeButtons.size(); ++i)
        EXPECT_TRUE(g_pOverhead->m_aUpgradeButtons[i]->IsHidden()) << i;
    // Another player's unit offers nothing.
    CEntity* pOther = m_Game.Spawn("Aldor_Knight", 2, X - 5.0f, Y);
    ASSERT_NE(pOther, nullptr);
    Input().DeselectAll();
    Input().Select(pOther);
    g_pOverhead->Update();
    for (CGUIButtonWindow* pButton : g_pOverhead->m_aUpgradeButtons)
        EXPECT_TRUE(pButton->IsHidden());
}

// --- the upgrade descriptions' numbers ---

namespace
{
// The text every description key below reads: each placeholder behind a letter of its own.
constexpr const char* ALL_PLACEHOLDERS = "W@WORKERS A@ATTACK R@RUSH H@ADDMAXHP F@FIGHT_ANIM_SPEED "
                                         "G@WEAPON_RANGE S@SPEED T@ARMOR_STAY M@ARMOR P@PASSENGER";

// For effects whose value is kept as text. The formatter has to read the number from it, or just
// count the effect, as it does for ueADD_CRADLE_PRODUCT.
SUpgradeEffect TextEffect(int nKind, const char* pszText)
{
    SUpgradeEffect effect;
    effect.m_nKind = nKind;
    effect.m_strText = pszText;
    return effect;
}

// The force is shown as it is, while speed and distance are factors shown as a change in percent:
// 1.25 gives 25.
SUpgradeEffect WeaponEffect(float fForce, float fFightSpeed, float fDist)
{
    SUpgradeEffect effect;
    effect.m_nKind = ueWEAPON_UPGRADE;
    effect.m_fForce = fForce;
    effect.m_fFightSpeed = fFightSpeed;
    effect.m_fDist = fDist;
    return effect;
}

SUpgradeEffect ArmorEffect(float fAbs, float fStay)
{
    SUpgradeEffect effect;
    effect.m_nKind = ueARMOR_UPGRADE;
    effect.m_Armor.m_fArmorAbs = fAbs;
    effect.m_Armor.m_fArmorStayAddition = fStay;
    return effect;
}

SUpgradeEffect RushEffect(float fForce)
{
    SUpgradeEffect effect;
    effect.m_nKind = ueRUSH;
    effect.m_fRushAddForce = fForce;
    return effect;
}

// The table's strings: the keys given read ALL_PLACEHOLDERS; set while the object lives.
class CPlaceholderStrings
{
public:
    // Writes a string table in which the given keys have the same English text, loads it and puts
    // it in place of the current one. The old table is noted before the new one is set, since the
    // destructor has to bring it back.
    CPlaceholderStrings(CTempFolder& temp, std::initializer_list<const char*> aKeys)
    {
        std::string sStrings;
        for (const char* pszKey : aKeys)
            sStrings += std::string("String\n{\n  Id = \"") + pszKey + "\"\n  English = \"" +
                        ALL_PLACEHOLDERS + "\"\n}\n";
        temp.Write("Strings.dat", sStrings);
        m_bLoaded = m_Strings.Load((temp / "Strings.dat").c_str(), nullptr, "English");
        m_pOld = GetLocalizedTextTable();
        SetLocalizedTextTable(&m_Strings);
    }
    // This body runs before m_Strings is destroyed, so the global pointer has left the table by
    // the time it goes.
    ~CPlaceholderStrings() { SetLocalizedTextTable(m_pOld); }
    // Left for the test to assert, because gtest's fatal assertions cannot be used in a
    // constructor.
    bool m_bLoaded = false;

private:
    CStringTable m_Strings;
    const CStringTable* m_pOld = nullptr;
};
} // namespace

TEST(COverheadUpgradeDescription, EveryPlaceholderTakesItsRoundedNumber)
{
    CTempFolder temp;
    CPlaceholderStrings strings(temp, {"Key"});
    ASSERT_TRUE(strings.m_bLoaded);
    // Converting a NaN, or a float beyond the int range such as 1e30, to int is undefined in C++.
    // Both therefore have to be dealt with before the conversion.
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* pszName;
        std::vector<SUpgradeEffect> aEffects;
        std::u16string strText;
    } aCases[] = {
        // Hit points add up; of two speeds the last counts, 0.8 showing -19 (half added, truncated).
        {"hit points",
         {TextEffect(ueADD_MAX_HP, "50"), TextEffect(ueADD_MAX_HP, "25")},
         u"W0 A0 R0 H75 F0 G0 S0 T0 M0 P0\n"},
        {"speeds",
         {TextEffect(ueSPEED, "1.3"), TextEffect(ueSPEED, "0.8")},
         u"W0 A0 R0 H0 F0 G0 S-19 T0 M0 P0\n"},
        {"weapon", {WeaponEffect(3.5f, 1.25f, 0.9f)}, u"W0 A4 R0 H0 F25 G-9 S0 T0 M0 P0\n"},
        {"armour", {ArmorEffect(2.4f, 1.5f)}, u"W0 A0 R0 H0 F0 G0 S0 T2 M2 P0\n"},
        {"cradle and passengers",
         {TextEffect(ueADD_CRADLE_PRODUCT, "A"), TextEffect(ueADD_CRADLE_PRODUCT, "B"),
          TextEffect(ueADD_PASSENGER, "3")},
         u"W2 A0 R0 H0 F0 G0 S0 T0 M0 P3\n"},
        // A number beyond the int range is held at its edge; one that is not a number counts 0.
        {"huge rush", {RushEffect(1e30f)}, u"W0 A0 R2147483647 H0 F0 G0 S0 T0 M0 P0\n"},
        {"not a number",
         {TextEffect(ueSPEED, "nan"), WeaponEffect(fNaN, fNaN, fNaN)},
         u"W0 A0 R0 H0 F0 G0 S0 T0 M0 P0\n"},
        {"no effect", {}, u"W0 A0 R0 H0 F0 G0 S0 T0 M0 P0\n"},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        SUpgradeResult result;
        result.m_aEffects = c.aEffects;
        EXPECT_EQ(COverhead::FormatUpgradeDescription("Key", &result), c.strText);
    }
    // A null result is allowed and reads like one without effects: the placeholders become 0 and
    // the line break is still added.
    EXPECT_EQ(COverhead::FormatUpgradeDescription("Key", nullptr), u"W0 A0 R0 H0 F0 G0 S0 T0 M0 P0\n");
}

TEST(COverheadUpgradeDescription, TheUpgradeIsFoundByItsIndexAndReadByItsName)
{
    CTempFolder temp;
    // Soldier stands first here but Other comes first in the upgrades file, and both have a Health
    // result with different hit points, 90 and 40. The answer thus shows which result was taken.
    temp.Write("Units.dat", "Unit { Type = \"Soldier\" }\nUnit { Type = \"Other\" }\n");
    temp.Write("Upgrades.dat", R"(
Buttons { Button { Name = "Plain" } }
Unit { Type = "Other"  UpgradeResult { Name = "Health"  AddMaxHP = "40" } }
Unit { Type = "Soldier"  UpgradeResult { Name = "Health"  AddMaxHP = "90" }  UpgradeResult { Name = "Pace"  Speed = "1.5" } }
)");
    CModelDescriptionReader reader(nullptr, nullptr);
    CUnitDescriptionManager table;
    ASSERT_TRUE(
        table.LoadUnitDescriptions((temp / "Units.dat").c_str(), reader, (temp / "Upgrades.dat").c_str()));
    CPlaceholderStrings strings(temp, {"Health", "Pace"});
    ASSERT_TRUE(strings.m_bLoaded);
    CUnitDescriptionManager* pOldTable = g_GameTables.m_pUnitDescriptions;
    // GetUpgradeDescription is given an index and nothing else, so the table it searches has to be
    // the global one.
    g_GameTables.m_pUnitDescriptions = &table;
    // The first result of the upgrade in the table's order counts.
    const int nHealth = table.GetUpgradeIndex("Health");
    const SUpgradeResult* pFirst = nullptr;
    // The outer loop ends once a result is found. The inner one runs on, but its null test keeps
    // the first match.
    for (int s = 0; s < table.GetUpgradeSetCount() && pFirst == nullptr; ++s)
        for (const SUpgradeResult& result : table.GetUpgradeSetAt(s)->m_aResults)
            if (pFirst == nullptr && result.m_nUpgrade == nHealth)
                pFirst = &result;
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(COverhead::GetUpgradeDescription(nHealth),
              COverhead::FormatUpgradeDescription("Health", pFirst));
    // A speed of 1.5 is 50 percent more, hence S50. Pace occurs in one set, so the order does not
    // matter here.
    EXPECT_EQ(COverhead::GetUpgradeDescription(table.GetUpgradeIndex("Pace")),
              u"W0 A0 R0 H0 F0 G0 S50 T0 M0 P0\n");
    // An upgrade nothing names: the text of no key.
    EXPECT_EQ(COverhead::GetUpgradeDescription(99), u"\n");
    g_GameTables.m_pUnitDescriptions = pOldTable;
}
