/*
 * Opens the options menus on a test bed and checks how stored settings become shown values, and
 * how OK, Back and the sliders act on them. The fixture's SetUp turns the host's callbacks into
 * entries of the shared log and a static float, so a test can tell which "apply" or "close"
 * request was made. Press finds a control of the current screen by its id and calls the screen's
 * handler directly, without mouse input. Settings are written before a screen is shown, since it
 * is the freshly opened screen that is compared with them. The log is cleared just before the step
 * whose entries are checked.
 */
#include "audio/AudioServices.h"
#include "audio/CDirectShowWrapper.h"
#include "control/CInput.h"
#include "control/ControlServices.h"
#include "core/CSettings.h"
#include "core/CStringTable.h"
#include "core/CoreServices.h"
#include "core/LocalizedText.h"
#include "platform/TextCodePage.h"
#include "render/D3DWrapper.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIDropDownWindow.h"
#include "ui/CGUIScrollWindow.h"
#include "ui/CGUISliderWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/menus/CAudioOptionsScreen.h"
#include "ui/menus/CControlsScreen.h"
#include "ui/menus/CGameOptionsScreen.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/COptionsScreen.h"
#include "ui/menus/CVideoOptionsScreen.h"
#include "ui/menus/MenuTestBed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using MenuTests::CMenuTestBed;

namespace
{
// The menus with the sample texts in English and the application's answers logged.
class OptionsScreensTest : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without its texts.
    void SetUp() override
    {
        ASSERT_TRUE(m_Texts.Load("Data\\Misc\\Strings.dat", "Data\\Misc\\Strings_Unicode.dat", "English"));
        SetLocalizedTextTable(&m_Texts);
        // The two floats are static and outlive a single test's fixture, so they are set again
        // each time.
        s_fAIPower = 0.5f;
        // No screen choice gives -1, so finding it later proves the setter was not called.
        s_fStoredAIPower = -1.0f;
        // The lambdas capture nothing, so whatever they read or write has to be static.
        m_Bed.m_Host.m_fnGetAIPower = [] { return s_fAIPower; };
        m_Bed.m_Host.m_fnSetAIPower = [](float fPower) { s_fStoredAIPower = fPower; };
        m_Bed.m_Host.m_fnApplyGameOptions = [] { CMenuTestBed::s_Log.emplace_back("apply game"); };
        m_Bed.m_Host.m_fnApplyAudioOptions = [] { CMenuTestBed::s_Log.emplace_back("apply audio"); };
        m_Bed.m_Host.m_fnApplyControlOptions = [] { CMenuTestBed::s_Log.emplace_back("apply controls"); };
        m_Bed.m_Host.m_fnCloseOptionsOnly = [] { CMenuTestBed::s_Log.emplace_back("close options"); };
    }
    void TearDown() override
    {
        // The menus go first, while the text table is still in place. m_Texts is declared after
        // m_Bed and so is destroyed before it; without this reset the menus would outlive their
        // texts.
        m_Bed.m_pMenus.reset();
        SetLocalizedTextTable(nullptr);
    }

    CSettings& Settings() { return m_Bed.m_Bed.m_pApp->Settings(); }

    // Gives null when the open screen is of another type, so comparing the result with null also
    // checks which screen is open.
    template <typename TScreen>
    TScreen* Current()
    {
        return dynamic_cast<TScreen*>(m_Bed.Screen());
    }

    // Presses the control of the id: a column button, a drop-down item or a common button.
    void Press(int32_t nID)
    {
        CMenuScreen* pScreen = m_Bed.Screen();
        // This leaves Press only; the calling test goes on after the failure.
        ASSERT_NE(pScreen, nullptr);
        if (nID == CMenuScreen::ID_OK)
            return pScreen->OnButton(pScreen->m_pOK);
        // One id serves both ways of leaving: Cancel where the screen shows it, otherwise Back.
        if (nID == CMenuScreen::ID_BACK)
            return pScreen->OnButton(pScreen->m_pCancel->IsHidden() ? pScreen->m_pBack : pScreen->m_pCancel);
        // Items carry their ids in their menu tags. Returning at the match ends both loops, so the
        // lists are not touched again after a handler that may have changed the screen.
        for (CGUIDropDownWindow* pDropDown : pScreen->m_vecDropDowns)
            for (CGUIWindow* pItem : pDropDown->GetItems())
                if (GetMenuID(pItem) == nID)
                    return pScreen->OnButton(static_cast<CGUIButtonWindow*>(pItem));
        if (CGUIButtonWindow* pButton = m_Bed.FindButton(nID))
            return pScreen->OnButton(pButton);
        ADD_FAILURE() << "no control " << nID;
    }

    // The index is the drop-down's place in the screen's list; at() throws on a bad one, which
    // gtest reports as a failure.
    static std::u16string Label(const CMenuScreen& screen, size_t nDropDown)
    {
        return screen.m_vecDropDowns.at(nDropDown)->GetText();
    }

    CMenuTestBed m_Bed;
    CStringTable m_Texts;
    static float s_fAIPower;
    static float s_fStoredAIPower;
};

float OptionsScreensTest::s_fAIPower = 0.5f;
float OptionsScreensTest::s_fStoredAIPower = -1.0f;

TEST_F(OptionsScreensTest, OptionsOfferGameOnlyOutsideARunningNetworkGame)
{
    struct SCase
    {
        bool m_bOptionsOnly;
        std::vector<int32_t> m_aIDs;
        // Null means that Back leads to the main menu and no log entry is compared.
        const char* m_pszAfterBack;
    };
    const SCase aCases[] = {
        {false, {1, 2, 3, 4}, nullptr},
        {true, {2, 3, 4}, "close options"},
    };
    for (const SCase& c : aCases)
    {
        CMenuTestBed::s_Log.clear();
        m_Bed.m_pMenus->m_bOptionsOnly = c.m_bOptionsOnly ? 1 : 0;
        m_Bed.m_pMenus->ShowOptions();
        COptionsScreen* pScreen = Current<COptionsScreen>();
        ASSERT_NE(pScreen, nullptr);
        std::vector<int32_t> aIDs;
        for (CGUIButtonWindow* pButton : pScreen->m_vecButtons)
            aIDs.push_back(GetMenuID(pButton));
        // Comparing whole vectors checks the order of the buttons as well as their presence.
        EXPECT_EQ(aIDs, c.m_aIDs);
        EXPECT_FALSE(pScreen->m_pBack->IsHidden());
        Press(CMenuScreen::ID_BACK);
        if (c.m_pszAfterBack != nullptr)
            EXPECT_EQ(CMenuTestBed::s_Log, std::vector<std::string>{c.m_pszAfterBack});
        else
            EXPECT_EQ(m_Bed.Screen()->m_pBack->IsHidden(), true) << "the main menu shows no Back";
    }
}

// The stored difficulty and the application's power come back as the labels say; a hand-edited
// file cannot take them out of range.
TEST_F(OptionsScreensTest, GameOptionsReadTheStoredValuesWithinTheirRanges)
{
    struct SCase
    {
        int32_t m_nDifficulty;
        float m_fPower;
        int32_t m_nShownDifficulty;
        int32_t m_nShownPower;
    };
    // The expected steps fit the power times 3, rounded and kept within 0 to 3: 0.5 gives 1.5 and
    // so 2, 0.83 gives 2.49 and so 2, 0.9 gives 2.7 and so 3. NaN has a row of its own because it
    // fails every ordered comparison and would pass through a plain clamp; it is expected to open
    // at step 2.
    const SCase aCases[] = {
        {3, 0.5f, 3, 2},
        {1, 0.83f, 1, 2},
        {0, 0.9f, 0, 3},
        {4, 0.1f, 4, 0},
        {9, 7.0f, 4, 3},
        {-2, -1.0f, 0, 0},
        {2, std::numeric_limits<float>::quiet_NaN(), 2, 2},
    };
    for (const SCase& c : aCases)
    {
        Settings().SetInt("Options/Game/Difficulty", c.m_nDifficulty);
        s_fAIPower = c.m_fPower;
        m_Bed.m_pMenus->ShowGameOptions();
        CGameOptionsScreen* pScreen = Current<CGameOptionsScreen>();
        ASSERT_NE(pScreen, nullptr);
        EXPECT_EQ(pScreen->m_nDifficulty, c.m_nShownDifficulty) << c.m_nDifficulty;
        EXPECT_EQ(pScreen->m_nAIPower, c.m_nShownPower) << c.m_fPower;
        // The key uses the clamped value: a stored 9 must show the text of difficulty 4.
        const std::string strDifficultyKey =
            "Menu_Options_Game_Difficulty" + std::to_string(c.m_nShownDifficulty);
        EXPECT_EQ(Label(*pScreen, 0), u"Difficulty: " + GetLocalizedText(strDifficultyKey.c_str()));
    }
    // The screen of the last case, NaN, is still open here, and its step 2 reads Medium.
    EXPECT_EQ(Label(*Current<CGameOptionsScreen>(), 2), u"Computer players: Medium");
}

TEST_F(OptionsScreensTest, GameOptionsAreStoredOnlyOnOK)
{
    Settings().SetInt("Options/Game/Difficulty", 2);
    Settings().SetBool("Debug/DrawFlyingHits", true);
    m_Bed.m_pMenus->ShowGameOptions();
    // An item's id is the drop-down's base id plus the item's index, so this picks difficulty 4.
    Press(CGameOptionsScreen::ID_DIFFICULTY + 4);
    // The base id alone gives Off here, while the sound drop-down of the audio screen has Off at
    // its base id plus 1.
    Press(CGameOptionsScreen::ID_FLYING_HITS);
    Press(CGameOptionsScreen::ID_AI_POWER + 1);
    EXPECT_EQ(Label(*m_Bed.Screen(), 0), u"Difficulty: Very hard");
    EXPECT_EQ(Label(*m_Bed.Screen(), 1), u"Hit numbers: Off");
    Press(CMenuScreen::ID_BACK);
    EXPECT_NE(Current<COptionsScreen>(), nullptr);
    EXPECT_EQ(Settings().GetInt("Options/Game/Difficulty", 0), 2);
    EXPECT_EQ(s_fStoredAIPower, -1.0f);

    // The choices are made afresh, since Back dropped the first ones.
    m_Bed.m_pMenus->ShowGameOptions();
    Press(CGameOptionsScreen::ID_DIFFICULTY + 4);
    Press(CGameOptionsScreen::ID_FLYING_HITS);
    Press(CGameOptionsScreen::ID_AI_POWER + 1);
    CMenuTestBed::s_Log.clear();
    Press(CMenuScreen::ID_OK);
    // Step 1 of 0 to 3 is stored as a third; the literal is the float nearest to 1/3, so an exact
    // comparison holds.
    EXPECT_EQ(s_fStoredAIPower, 0.33333334f);
    EXPECT_EQ(Settings().GetInt("Options/Game/Difficulty", 0), 4);
    // The fallback is the opposite of the expected value, so a missing key would fail the check.
    EXPECT_FALSE(Settings().GetBool("Debug/DrawFlyingHits", true));
    EXPECT_EQ(CMenuTestBed::s_Log, std::vector<std::string>{"apply game"});
    EXPECT_NE(Current<COptionsScreen>(), nullptr);
}

// The music slider is heard at once; Cancel leaves it heard and the stored level as it was, OK
// stores every level.
TEST_F(OptionsScreensTest, AudioSlidersActAtOnceAndOKStores)
{
    CDirectShowWrapper music;
    CDirectShowWrapper* pOldMusic = g_pDirectShow;
    // Set before the screen opens, so the level the slider sets can be read from the local object.
    g_pDirectShow = &music;
    Settings().SetInt("Options/Audio/MusicLevel", 50);
    Settings().SetInt("Options/Audio/EffectsLevel", 250); // a hand-edited file
    m_Bed.m_pMenus->ShowAudioOptions();
    CAudioOptionsScreen* pScreen = Current<CAudioOptionsScreen>();
    ASSERT_NE(pScreen, nullptr);
    EXPECT_EQ(pScreen->m_nMusicLevel, 50);
    // The stored 250 is cut to the top of the range, 100.
    EXPECT_EQ(pScreen->m_nEffectsLevel, 100);
    EXPECT_EQ(pScreen->m_vecSliderLabels[0]->GetText(), u"Music: 50");
    // Settings and labels count in percent, while the slider runs from 0 to 1: 50 is 0.5.
    EXPECT_FLOAT_EQ(pScreen->m_vecSliders[0]->GetValue(), 0.5f);

    pScreen->OnSlider(pScreen->m_vecSliders[0], 0.0f);
    EXPECT_EQ(music.GetMusicLevel(), 0.0f);
    EXPECT_EQ(pScreen->m_vecSliderLabels[0]->GetText(), u"Music: 0");
    Press(CMenuScreen::ID_BACK);
    EXPECT_EQ(music.GetMusicLevel(), 0.0f);
    EXPECT_EQ(Settings().GetInt("Options/Audio/MusicLevel", 0), 50);

    m_Bed.m_pMenus->ShowAudioOptions();
    // Fetched again, because the earlier pointer belongs to the screen that Back left.
    pScreen = Current<CAudioOptionsScreen>();
    pScreen->OnSlider(pScreen->m_vecSliders[0], 0.2f);
    pScreen->OnSlider(pScreen->m_vecSliders[1], 0.6f);
    Press(CAudioOptionsScreen::ID_SOUND + 1);
    EXPECT_EQ(Label(*pScreen, 0), u"Sound: Off");
    CMenuTestBed::s_Log.clear();
    Press(CMenuScreen::ID_OK);
    EXPECT_EQ(Settings().GetInt("Options/Audio/MusicLevel", 0), 20);
    EXPECT_EQ(Settings().GetInt("Options/Audio/EffectsLevel", 0), 60);
    // This slider was not moved, yet OK stores its level too: the fallback of 0 would show if the
    // key were missing.
    EXPECT_EQ(Settings().GetInt("Options/Audio/Level", 0), 100);
    EXPECT_FALSE(Settings().GetBool("Options/Audio/Sound", true));
    EXPECT_EQ(CMenuTestBed::s_Log, std::vector<std::string>{"apply audio"});
    g_pDirectShow = pOldMusic;
}

TEST_F(OptionsScreensTest, VideoOptionsClampKeepRowsAndPutTheGammaBack)
{
    D3DWrapper* pWrapper = m_Bed.m_Bed.m_pWrapper;
    ASSERT_NE(pWrapper, nullptr);
    struct SCase
    {
        int32_t m_nResolution;
        int32_t m_nRefresh;
        bool m_bNoModes;
    };
    // One case with high indices, one with negative ones and one with a refresh index of 0; the
    // first also turns the video modes off.
    for (const SCase& c : {SCase{7, 99, true}, SCase{-1, -5, false}, SCase{3, 0, false}})
    {
        Settings().SetInt("Options/Video/Resolution", c.m_nResolution);
        Settings().SetInt("Options/Video/Refresh", c.m_nRefresh);
        Settings().SetBool("Debug/DisableVideoMode", c.m_bNoModes);
        m_Bed.m_pMenus->ShowVideoOptions();
        CVideoOptionsScreen* pScreen = Current<CVideoOptionsScreen>();
        ASSERT_NE(pScreen, nullptr);
        // The resolution is one the display offers (800 x 600 always is); the rate is in its list.
        EXPECT_GE(pScreen->m_nResolution, 0);
        EXPECT_LT(pScreen->m_nResolution, CVideoOptionsScreen::RESOLUTIONS);
        // A resolution outside the list falls back to index 0, not to the nearest end, whereas a
        // refresh index that is too high becomes the last one of its list.
        if (c.m_nResolution < 0 || c.m_nResolution >= CVideoOptionsScreen::RESOLUTIONS)
            EXPECT_EQ(pScreen->m_nResolution, 0);
        // Fatal, because no index is valid in an empty list and the checks below rely on its size.
        ASSERT_FALSE(pScreen->m_vecRefreshRates.empty());
        EXPECT_GE(pScreen->m_nRefresh, 0);
        EXPECT_LT(pScreen->m_nRefresh, static_cast<int32_t>(pScreen->m_vecRefreshRates.size()));
        if (c.m_nRefresh >= static_cast<int32_t>(pScreen->m_vecRefreshRates.size()))
            EXPECT_EQ(pScreen->m_nRefresh, static_cast<int32_t>(pScreen->m_vecRefreshRates.size()) - 1);
        // Hiding the first two rows does not move the others up: the third stays at 105 + 2 * 55 =
        // 215.
        EXPECT_EQ(pScreen->m_vecDropDowns[0]->IsHidden(), c.m_bNoModes);
        EXPECT_EQ(pScreen->m_vecDropDowns[1]->IsHidden(), c.m_bNoModes);
        // The rate list is filled even while it is hidden.
        EXPECT_EQ(pScreen->m_vecDropDowns[1]->GetItems().size(), pScreen->m_vecRefreshRates.size());
        // The quality stays in the third row either way.
        EXPECT_EQ(pScreen->m_vecDropDowns[2]->m_ptPos.m_nY, 105 + 2 * 55);
    }

    Settings().SetInt("Options/Video/Gamma", 40);
    m_Bed.m_pMenus->ShowVideoOptions();
    CVideoOptionsScreen* pScreen = Current<CVideoOptionsScreen>();
    pScreen->OnSlider(pScreen->m_vecSliders[0], 0.8f);
    EXPECT_FLOAT_EQ(pWrapper->m_fGamma, 0.8f);
    EXPECT_EQ(pScreen->m_vecSliderLabels[0]->GetText(), u"Gamma: 80");
    Press(CMenuScreen::ID_BACK);
    // Unlike the music level, which stays as heard, the gamma returns on Back to the stored 40,
    // that is 0.4.
    EXPECT_FLOAT_EQ(pWrapper->m_fGamma, 0.4f);
    EXPECT_EQ(Settings().GetInt("Options/Video/Gamma", 0), 40);
}

TEST_F(OptionsScreensTest, SensitivityMapsBothWays)
{
    struct SCase
    {
        float m_fStored;
        int32_t m_nPercent;
    };
    // The scale has 1.0 in its middle: 0 to 50 percent covers 0.25 to 1.0, and 50 to 100 covers
    // 1.0 to 2.0. The value 0.625 is halfway between 0.25 and 1.0, hence 25 percent.
    for (const SCase& c : {SCase{1.0f, 50}, SCase{0.25f, 0}, SCase{2.0f, 100}, SCase{0.625f, 25}})
    {
        EXPECT_EQ(CControlsScreen::SensitivityToPercent(c.m_fStored), c.m_nPercent) << c.m_fStored;
        EXPECT_FLOAT_EQ(CControlsScreen::PercentToSensitivity(c.m_nPercent), c.m_fStored) << c.m_nPercent;
    }
    // A hand-edited or broken value opens within the range.
    for (const auto& [fStored, nShown] : {std::pair{9.0f, 100}, std::pair{-3.0f, 0}, std::pair{1.0f, 50}})
    {
        Settings().SetFloat("Options/Control/MouseSensitivity", fStored);
        m_Bed.m_pMenus->ShowControls();
        EXPECT_EQ(Current<CControlsScreen>()->m_nSensitivity, nShown) << fStored;
    }
    // The last case left the screen open with a sensitivity of 1.0, hence 50.
    EXPECT_EQ(Current<CControlsScreen>()->m_vecSliderLabels[0]->GetText(), u"Mouse sensitivity: 50");
    CMenuTestBed::s_Log.clear();
    Current<CControlsScreen>()->OnSlider(Current<CControlsScreen>()->m_vecSliders[0], 0.0f);
    Press(CMenuScreen::ID_OK);
    // The lowest slider position stores 0.25, not 0, so the mouse never stops answering through
    // this slider.
    EXPECT_FLOAT_EQ(Settings().GetFloat("Options/Control/MouseSensitivity", 0.0f), 0.25f);
    EXPECT_EQ(CMenuTestBed::s_Log, std::vector<std::string>{"apply controls"});
}

// The key list holds a row of three buttons an action, 20 pixels apart, on 18 stripes in turn;
// a key button waits for its key, and the list follows the input's changes until the screen goes.
TEST_F(OptionsScreensTest, KeyListRowsAndCapture)
{
    CInput input;
    input.StartBindings();
    CInput* pOldInput = g_pInput;
    // Replaced before the screen opens, so the list is built from this input's bindings.
    g_pInput = &input;
    std::vector<int32_t> aActions;
    input.GetRebindableActions(aActions);
    // Row index 18 is read below, which needs at least 19 actions.
    ASSERT_GE(aActions.size(), 19u);

    m_Bed.m_pMenus->ShowControls();
    CControlsScreen* pScreen = Current<CControlsScreen>();
    ASSERT_NE(pScreen, nullptr);
    const auto aRows = pScreen->m_pKeyList->GetChildrenOfType(GWT_BUTTON);
    // The buttons come in row order: action j has its name at 3 * j and its two keys at 3 * j + 1
    // and 3 * j + 2.
    ASSERT_EQ(aRows.size(), 3 * aActions.size());
    EXPECT_EQ(pScreen->m_pKeyList->GetScrollStep(), 20);
    // The first row and the first one after all 18 stripes are used; row 18 lies at 20 * 18 = 360.
    for (size_t j : {size_t{0}, size_t{18}})
    {
        auto* pName = static_cast<CGUIButtonWindow*>(aRows[3 * j]);
        EXPECT_EQ(pName->m_ptPos.m_nY, 20 * static_cast<int32_t>(j));
        EXPECT_EQ(pName->GetText(),
                  GetLocalizedText(Platform::WideToNarrow(input.GetActionName(aActions[j])).c_str()));
        EXPECT_TRUE(pName->m_bMouseTransparent);
        // Row 19 is cut from the first stripe again.
        EXPECT_EQ(pName->m_NeutralSprite.m_fV1,
                  static_cast<CGUIButtonWindow*>(aRows[0])->m_NeutralSprite.m_fV1);
    }
    // Every action shows the game's name for it, never its inner id.
    for (size_t j = 0; j < aActions.size(); ++j)
    {
        // The name check above compares with the same lookup, so it would also hold if that lookup
        // handed back the id itself; this one demands a different text.
        const std::u16string strId = input.GetActionName(aActions[j]);
        EXPECT_NE(static_cast<CGUIButtonWindow*>(aRows[3 * j])->GetText(), strId) << j;
    }
    // Default stands on the screen, however wide its label (the menus run at 800 x 600).
    CGUIButtonWindow* pDefault = m_Bed.FindButton(CControlsScreen::ID_DEFAULT);
    ASSERT_NE(pDefault, nullptr);
    const SRect rcDefault = pDefault->GetScreenRect();
    EXPECT_GE(rcDefault.m_nLeft, 0);
    EXPECT_LE(rcDefault.m_nRight, 800);
    // Index 2 is the second key button of the first action, so its tag must carry binding 1,
    // counted from 0.
    auto* pSecondKey = static_cast<CGUIButtonWindow*>(aRows[2]);
    const auto* pTag = dynamic_cast<const CKeyBindingTag*>(pSecondKey->GetUserData());
    ASSERT_NE(pTag, nullptr);
    EXPECT_EQ(pTag->m_nAction, aActions[0]);
    EXPECT_EQ(pTag->m_nBinding, 1);

    pScreen->OnKeyButton(pSecondKey);
    EXPECT_EQ(pSecondKey->GetText(), u"Press a key...");
    EXPECT_TRUE(input.IsCapturing());
    // Default puts the list up again from the input's copy.
    Press(CControlsScreen::ID_DEFAULT);
    EXPECT_FALSE(input.IsCapturing());
    // The children are asked for again, since aRows and pSecondKey date from before the list was
    // put up anew.
    EXPECT_EQ(pScreen->m_pKeyList->GetChildrenOfType(GWT_BUTTON).size(), 3 * aActions.size());
    Press(CMenuScreen::ID_BACK);
    EXPECT_FALSE(input.IsEditing());
    // The screen is gone: a change of the keys reaches nothing of it.
    input.NotifyListeners();
    // Put back after the last notification and before the local input goes out of scope.
    g_pInput = pOldInput;
}
} // namespace
