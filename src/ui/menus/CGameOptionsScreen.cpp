/*
 * Lets the player choose difficulty, flying hits and computer power from three drop-downs. Create
 * reads the current values into members, and a chosen entry reaches OnButton as an ID whose offset
 * from its group's base is the new value. UpdateTexts then writes the members back into the
 * drop-down labels. Nothing leaves the members before OK, which hands them to the settings and the
 * menu host and returns to the options.
 */
#include "ui/menus/CGameOptionsScreen.h"

#include "core/LocalizedText.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIDropDownWindow.h"
#include "ui/CGUIManager.h"
#include "ui/MenuHost.h"
#include "ui/UIServices.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/MenuBackground.h"
#include "ui/menus/OptionSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr int32_t ROW_HEIGHT = 55;
constexpr int32_t DIFFICULTIES = 5;

// Adds one entry for each number from nFirst to nLast. The format must take exactly one int, and
// each key needs a second text ending in _Hint: number 2 of the difficulty reads
// Menu_Options_Game_Difficulty2 and Menu_Options_Game_Difficulty2_Hint. IDs count up from
// nFirstID, whatever nFirst is.
void AddItems(CMenuScreen& screen, CGUIDropDownWindow* pDropDown, const char* pszKeyFormat, int32_t nFirst,
              int32_t nLast, int32_t nFirstID)
{
    char acKey[128], acHint[160];
    for (int32_t n = nFirst; n <= nLast; ++n)
    {
        std::snprintf(acKey, sizeof(acKey), pszKeyFormat, static_cast<int>(n));
        std::snprintf(acHint, sizeof(acHint), "%s_Hint", acKey);
        screen.AddDropDownItem(pDropDown, GetLocalizedText(acKey), GetLocalizedText(acHint),
                               nFirstID + n - nFirst);
    }
}

void SetDropDownLabel(CGUIDropDownWindow* pDropDown, const std::u16string& strLabel)
{
    if (pDropDown != nullptr)
        pDropDown->SetText(strLabel,
                           g_pGUIManager != nullptr ? &g_pGUIManager->GetFont(CGUIManager::gfUI) : nullptr,
                           true, false);
}
} // namespace

// Runs however the screen is left, so the layout is rebuilt after Back as well as after OK.
CGameOptionsScreen::~CGameOptionsScreen()
{
    if (g_pMenuHost != nullptr)
        g_pMenuHost->RebuildInGameLayout();
}

void CGameOptionsScreen::Create(CMenuManager* pManager)
{
    CMenuScreen::Create(pManager);
    SetMenuBackground(*this, "Overhead\\MainMenu\\optionsBack.tga");
    m_nDifficulty = OptionSettings::ReadInt("Options/Game/Difficulty", 1, 0, DIFFICULTIES - 1);
    m_bFlyingHits = OptionSettings::ReadBool("Debug/DrawFlyingHits", true);
    float fPower = g_pMenuHost != nullptr ? g_pMenuHost->GetAIPower() : 0.0f;
    // The finite test has to come first: a NaN would pass through std::clamp unchanged, and
    // casting it to an integer is undefined. Such a value becomes 0.5 and shows as step 2.
    fPower = std::isfinite(fPower) ? std::clamp(fPower, 0.0f, 1.0f) : 0.5f;
    // Rounds to the nearest third: 0.34 gives 1.02 + 0.5 and so 1, 0.6 gives 2.3 and so 2.
    m_nAIPower = static_cast<int32_t>(fPower * 3.0f + 0.5f);

    // The order of the three AddDropDown calls matters, because UpdateTexts finds the drop-downs
    // by their index.
    CGUIDropDownWindow* pDifficulty = AddDropDown(
        std::u16string(), GetLocalizedText("Menu_Options_Game_Difficulty_Hint"), ROW_HEIGHT, false);
    AddItems(*this, pDifficulty, "Menu_Options_Game_Difficulty%d", 0, DIFFICULTIES - 1, ID_DIFFICULTY);
    CGUIDropDownWindow* pHits = AddDropDown(
        std::u16string(), GetLocalizedText("Menu_Options_Game_FlyingHits_Hint"), ROW_HEIGHT, false);
    AddItems(*this, pHits, "Menu_Options_Game_FlyingHits%d", 0, 1, ID_FLYING_HITS);
    CGUIDropDownWindow* pPower =
        AddDropDown(std::u16string(), GetLocalizedText("Menu_Options_Game_AIPower_Hint"), ROW_HEIGHT, false);
    // The entries start at 1, so the first ID is moved up by one as well; OnButton can then
    // subtract ID_AI_POWER and get 1 to 3.
    AddItems(*this, pPower, "Menu_Options_Game_AIPower%d", 1, 3, ID_AI_POWER + 1);

    UpdateTexts();
    m_pCancel->SetHidden(false);
    m_pOK->SetHidden(false);
}

void CGameOptionsScreen::UpdateTexts()
{
    if (m_vecDropDowns.size() < 3)
        return;
    SetDropDownLabel(m_vecDropDowns[0],
                     OptionSettings::FillLabelWithKey("Menu_Options_Game_Difficulty",
                                                      "Menu_Options_Game_Difficulty%d", m_nDifficulty));
    SetDropDownLabel(m_vecDropDowns[1], OptionSettings::FillLabelWithKey("Menu_Options_Game_FlyingHits",
                                                                         "Menu_Options_Game_FlyingHits%d",
                                                                         m_bFlyingHits ? 1 : 0));
    // A power of 0 asks for the text Menu_Options_Game_AIPower0, which has no entry in the
    // drop-down but still has to be shown.
    SetDropDownLabel(m_vecDropDowns[2],
                     OptionSettings::FillLabelWithKey("Menu_Options_Game_AIPower",
                                                      "Menu_Options_Game_AIPower%d", m_nAIPower));
}

// A choice changes its member and falls through to UpdateTexts; OK and Back return at once, since
// switching screens can delete this one.
void CGameOptionsScreen::OnButton(CGUIButtonWindow* pButton)
{
    const int32_t nID = GetMenuID(pButton);
    if (nID >= ID_DIFFICULTY && nID < ID_DIFFICULTY + DIFFICULTIES)
        m_nDifficulty = nID - ID_DIFFICULTY;
    else if (nID == ID_FLYING_HITS || nID == ID_FLYING_HITS + 1)
        m_bFlyingHits = nID == ID_FLYING_HITS + 1;
    else if (nID >= ID_AI_POWER && nID <= ID_AI_POWER + 3)
        m_nAIPower = nID - ID_AI_POWER;
    else if (nID == ID_OK)
    {
        // Step 2 is passed as 0.6667, which Create turns back into 2 the next time.
        if (g_pMenuHost != nullptr)
            g_pMenuHost->SetAIPower(static_cast<float>(m_nAIPower) * AI_POWER_STEP);
        OptionSettings::WriteInt("Options/Game/Difficulty", m_nDifficulty);
        OptionSettings::WriteBool("Debug/DrawFlyingHits", m_bFlyingHits);
        // Comes after the writes, so that the host can find the new values in the settings.
        if (g_pMenuHost != nullptr)
            g_pMenuHost->ApplyGameOptions();
        m_pManager->ShowOptions();
        return;
    }
    else if (nID == ID_BACK)
    {
        m_pManager->ShowOptions();
        return;
    }
    else
        return;
    UpdateTexts();
}
