/*
 * Holds the video choices in members while the page is open and writes them to the settings store
 * on OK. Create reads the stored values and builds the controls, then RebuildRefreshList settles
 * the resolution and its rates, and UpdateTexts puts the result into the labels. A click or a
 * slider move changes a member and runs UpdateTexts again. Drop-downs are found by the order they
 * were added in: resolution, refresh rate, quality.
 */
#include "ui/menus/CVideoOptionsScreen.h"

#include "core/LocalizedText.h"
#include "platform/TextCodePage.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIDropDownWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUISliderWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/MenuHost.h"
#include "ui/UIServices.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/MenuBackground.h"
#include "ui/menus/OptionSettings.h"
#include "ui/menus/VideoSettings.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

namespace
{
constexpr int32_t ROW_HEIGHT = 55;
constexpr int32_t QUALITIES = 3;
constexpr uint32_t WIDTHS[CVideoOptionsScreen::RESOLUTIONS] = {800, 1024, 1280, 1600};
constexpr uint32_t HEIGHTS[CVideoOptionsScreen::RESOLUTIONS] = {600, 768, 1024, 1200};

void SetDropDownLabel(CGUIDropDownWindow* pDropDown, const std::u16string& strLabel)
{
    if (pDropDown != nullptr)
        pDropDown->SetText(strLabel,
                           g_pGUIManager != nullptr ? &g_pGUIManager->GetFont(CGUIManager::gfUI) : nullptr,
                           true, false);
}

std::u16string Number(int32_t n)
{
    return Platform::NarrowToWide(std::to_string(n));
}

// Turns the percentage into a factor, so 50 becomes 0.5, and changes the display without touching
// the store.
void SetGamma(int32_t nGamma)
{
    if (g_pD3DWrapper != nullptr)
        g_pD3DWrapper->SetGamma(static_cast<float>(nGamma) * 0.01f);
}

// Shared by Create and the Back button, so that both use the same default and range.
int32_t StoredGamma()
{
    return OptionSettings::ReadInt("Options/Video/Gamma", 50, 0, 100);
}
} // namespace

void CVideoOptionsScreen::Create(CMenuManager* pManager)
{
    CMenuScreen::Create(pManager);
    SetMenuBackground(*this, "Overhead\\MainMenu\\optionsBack.tga");
    // Out of range the resolution reads as 800 x 600, and the rate as the last one offered.
    m_nResolution = OptionSettings::ReadInt("Options/Video/Resolution", 0, 0, INT32_MAX);
    // ReadInt has already raised negatives to 0. Its upper limit is left open so that a stored 7
    // ends up here as 0; a limit of 3 would have turned it into 1600 x 1200.
    if (m_nResolution >= RESOLUTIONS)
        m_nResolution = 0;
    // This is an index into the rate list, not hertz. The list's length is not known yet, so
    // RebuildRefreshList cuts the index later.
    m_nRefresh = OptionSettings::ReadInt("Options/Video/Refresh", 0, 0, INT32_MAX);
    m_nQuality = OptionSettings::ReadInt("Options/Video/Quality", 1, 0, QUALITIES - 1);
    m_nGamma = StoredGamma();
    const bool bNoModes = OptionSettings::ReadBool("Debug/DisableVideoMode", false);

    CGUIDropDownWindow* pResolution = AddDropDown(
        std::u16string(), GetLocalizedText("Menu_Options_Video_Resolution_Hint"), ROW_HEIGHT, false);
    // The hint's key is the item's key plus "_Hint", which is why acHint is the larger buffer.
    char acKey[128], acHint[160];
    for (int32_t i = 0; i < RESOLUTIONS; ++i)
    {
        std::snprintf(acKey, sizeof(acKey), "Menu_Options_Video_Resolution%d", static_cast<int>(i));
        std::snprintf(acHint, sizeof(acHint), "%s_Hint", acKey);
        // The id carries the index: item 2 gets 12, and OnButton subtracts ID_RESOLUTION to get 2
        // back.
        AddDropDownItem(pResolution, GetLocalizedText(acKey), GetLocalizedText(acHint), ID_RESOLUTION + i);
    }
    // Stays empty until RebuildRefreshList fills it, because its items depend on the resolution.
    CGUIDropDownWindow* pRefresh =
        AddDropDown(std::u16string(), GetLocalizedText("Menu_Options_Video_Refresh_Hint"), ROW_HEIGHT, false);
    // Hidden, the two keep their rows: the quality stays in the third.
    pResolution->SetHidden(bNoModes);
    pRefresh->SetHidden(bNoModes);
    CGUIDropDownWindow* pQuality =
        AddDropDown(std::u16string(), GetLocalizedText("Menu_Options_Video_Quality_Hint"), ROW_HEIGHT, false);
    for (int32_t i = 0; i < QUALITIES; ++i)
    {
        std::snprintf(acKey, sizeof(acKey), "Menu_Options_Video_Quality%d", static_cast<int>(i));
        std::snprintf(acHint, sizeof(acHint), "%s_Hint", acKey);
        AddDropDownItem(pQuality, GetLocalizedText(acKey), GetLocalizedText(acHint), ID_QUALITY + i);
    }
    AddSlider(GetLocalizedText("Menu_Options_Video_Gamma_Hint"), ID_GAMMA,
              static_cast<float>(m_nGamma) * 0.01f, nullptr, ROW_HEIGHT);

    // Must come before UpdateTexts, as it can change both the resolution and the rate that the
    // labels show.
    RebuildRefreshList();
    UpdateTexts();
    m_pCancel->SetHidden(false);
    m_pOK->SetHidden(false);
}

void CVideoOptionsScreen::RebuildRefreshList()
{
    if (m_nResolution < 0 || m_nResolution >= RESOLUTIONS)
        m_nResolution = 0;
    D3DWrapper* pWrapper = g_pD3DWrapper;
    // The loop ends because index 0 is taken without asking the display. If 1600 x 1200 (index 3)
    // is not offered, (3 + 1) % 4 gives 0; without a wrapper every other index also steps on to 0.
    while (m_nResolution != 0 &&
           (pWrapper == nullptr || !pWrapper->HasDisplayMode(WIDTHS[m_nResolution], HEIGHTS[m_nResolution])))
        m_nResolution = (m_nResolution + 1) % RESOLUTIONS;

    m_vecRefreshRates.clear();
    // Rates past MAX_REFRESH_ITEMS are dropped, since their ids would fall outside the range
    // OnButton accepts. The rate is cut to INT32_MAX so that the cast cannot make it negative.
    if (pWrapper != nullptr)
        for (uint32_t nRate : pWrapper->GetDisplayModes(WIDTHS[m_nResolution], HEIGHTS[m_nResolution]))
            if (m_vecRefreshRates.size() < static_cast<size_t>(MAX_REFRESH_ITEMS))
                m_vecRefreshRates.push_back(static_cast<int32_t>(std::min<uint32_t>(nRate, INT32_MAX)));
    // The single 0 stands for the default rate and keeps the list from being empty, so the size
    // minus 1 below is at least 0.
    if (m_vecRefreshRates.empty())
        m_vecRefreshRates.push_back(0);
    // The position is kept, not the rate: index 5 in a list of three becomes 2, and the same index
    // can mean other hertz after a change of resolution.
    if (m_nRefresh >= static_cast<int32_t>(m_vecRefreshRates.size()))
        m_nRefresh = static_cast<int32_t>(m_vecRefreshRates.size()) - 1;

    // The members are settled by now; without the second drop-down there is just no list to fill.
    if (m_vecDropDowns.size() < 2)
        return;
    CGUIDropDownWindow* pRefresh = m_vecDropDowns[1];
    pRefresh->ClearItems();
    for (size_t i = 0; i < m_vecRefreshRates.size(); ++i)
        AddDropDownItem(pRefresh,
                        m_vecRefreshRates[i] != 0
                            ? Number(m_vecRefreshRates[i])
                            : GetLocalizedText("Menu_Options_Video_Refresh_Default_Short"),
                        std::u16string(), ID_REFRESH + static_cast<int32_t>(i));
}

// Writes nothing until all three drop-downs and the gamma label exist, because they are reached by
// index.
void CVideoOptionsScreen::UpdateTexts()
{
    if (m_vecDropDowns.size() < 3 || m_vecSliderLabels.empty())
        return;
    SetDropDownLabel(m_vecDropDowns[0],
                     OptionSettings::FillLabelWithKey("Menu_Options_Video_Resolution",
                                                      "Menu_Options_Video_Resolution%d", m_nResolution));
    const int32_t nRate = m_nRefresh >= 0 && m_nRefresh < static_cast<int32_t>(m_vecRefreshRates.size())
                              ? m_vecRefreshRates[m_nRefresh]
                              : 0;
    // The default rate has a text of its own, as there is no number to put into the usual label.
    SetDropDownLabel(m_vecDropDowns[1],
                     nRate != 0 ? OptionSettings::FillLabel("Menu_Options_Video_Refresh", "%d", Number(nRate))
                                : GetLocalizedText("Menu_Options_Video_Refresh_Default"));
    SetDropDownLabel(m_vecDropDowns[2],
                     OptionSettings::FillLabelWithKey("Menu_Options_Video_Quality",
                                                      "Menu_Options_Video_Quality%d", m_nQuality));
    m_vecSliderLabels[0]->SetText(
        OptionSettings::FillLabel("Menu_Options_Video_Gamma", "%d", Number(m_nGamma)));
}

// The item ids lie in separate ranges: 10 to 13, 20 to 22 and 1000 to 1099. A choice goes on to
// UpdateTexts at the end, while Back, OK and unknown ids return before it.
void CVideoOptionsScreen::OnButton(CGUIButtonWindow* pButton)
{
    const int32_t nID = GetMenuID(pButton);
    if (nID >= ID_REFRESH && nID < ID_REFRESH + MAX_REFRESH_ITEMS)
    {
        m_nRefresh = nID - ID_REFRESH;
        // An id past the end of the present list selects the first rate.
        if (m_nRefresh >= static_cast<int32_t>(m_vecRefreshRates.size()))
            m_nRefresh = 0;
    }
    else if (nID >= ID_RESOLUTION && nID < ID_RESOLUTION + RESOLUTIONS)
    {
        m_nResolution = nID - ID_RESOLUTION;
        RebuildRefreshList();
    }
    else if (nID >= ID_QUALITY && nID < ID_QUALITY + QUALITIES)
        m_nQuality = nID - ID_QUALITY;
    else if (nID == ID_BACK)
    {
        // The slider has already changed the display's gamma, so it has to be put back. The other
        // choices have reached neither the store nor the display.
        SetGamma(StoredGamma());
        m_pManager->ShowOptions();
        return;
    }
    else if (nID == ID_OK)
    {
        OptionSettings::WriteInt("Options/Video/Resolution", m_nResolution);
        OptionSettings::WriteInt("Options/Video/Refresh", m_nRefresh);
        OptionSettings::WriteInt("Options/Video/Quality", m_nQuality);
        OptionSettings::WriteInt("Options/Video/Gamma", m_nGamma);
        // With only the options shown, the stored choices are applied first and the layout is
        // rebuilt after, since it depends on the new size. Otherwise the menu's own size is
        // requested, not the chosen one, unless mode changes are disabled.
        if (m_pManager->IsOptionsOnly())
        {
            ApplyVideoSettings();
            if (g_pMenuHost != nullptr)
                g_pMenuHost->RebuildInGameLayoutIfResized();
        }
        else if (g_pMenuHost != nullptr && !OptionSettings::ReadBool("Debug/DisableVideoMode", false))
            g_pMenuHost->ChangeResolution(CMenuManager::MENU_WIDTH, CMenuManager::MENU_HEIGHT, 0);
        m_pManager->ShowOptions();
        return;
    }
    else
        return;
    UpdateTexts();
}

void CVideoOptionsScreen::OnSlider(CGUISliderWindow* pSlider, float fValue)
{
    if (GetMenuID(pSlider) != ID_GAMMA)
        return;
    // The cast drops the fraction, so 0.509 becomes 50.
    m_nGamma = static_cast<int32_t>(std::clamp(fValue, 0.0f, 1.0f) * 100.0f);
    UpdateTexts();
    SetGamma(m_nGamma);
}
