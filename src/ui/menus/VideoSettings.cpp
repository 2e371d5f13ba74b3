/*
 * Turns the stored resolution and refresh settings, both indices, into a width, height and rate,
 * and asks the menu host to switch to them. The two indices are treated differently: a bad size
 * index falls back to the first size, while a bad rate index is refused. Nothing is changed until
 * both checks have passed.
 */
#include "ui/menus/VideoSettings.h"

#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "core/LocalizedText.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "ui/CGUIManager.h"
#include "ui/MenuHost.h"
#include "ui/UIServices.h"

#include <cstdint>
#include <vector>

namespace
{
// The sizes of Options/Video/Resolution 0 to 3.
constexpr int32_t RESOLUTIONS = 4;
constexpr int32_t WIDTHS[RESOLUTIONS] = {800, 1024, 1280, 1600};
constexpr int32_t HEIGHTS[RESOLUTIONS] = {600, 768, 1024, 1200};

bool Refuse()
{
    if (g_pGUIManager != nullptr)
        g_pGUIManager->ShowMessageBox(u"", GetLocalizedText("Menu_IncorrectVideoSettings"), mbfOK);
    return false;
}
} // namespace

bool ApplyVideoSettings()
{
    CSettings* pSettings = g_pSettings;
    int nResolution = pSettings != nullptr ? pSettings->GetInt("Options/Video/Resolution", 0) : 0;
    // An index outside the tables, such as 4 or -1, becomes 0 and so 800 by 600.
    if (nResolution < 0 || nResolution >= RESOLUTIONS)
        nResolution = 0;
    const int nRefresh = pSettings != nullptr ? pSettings->GetInt("Options/Video/Refresh", 0) : 0;
    const uint32_t nWidth = static_cast<uint32_t>(WIDTHS[nResolution]);
    const uint32_t nHeight = static_cast<uint32_t>(HEIGHTS[nResolution]);

    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper == nullptr || !pWrapper->HasDisplayMode(nWidth, nHeight))
        return Refuse();
    // A negative index is as wrong as one past the list: both name no rate of the device.
    const std::vector<uint32_t> anRates = pWrapper->GetDisplayModes(nWidth, nHeight);
    // An empty list refuses even the default index 0; with three rates, 0 to 2 pass.
    if (nRefresh < 0 || static_cast<size_t>(nRefresh) >= anRates.size())
        return Refuse();

    // The debug switch skips only the change itself: the checks above still apply and the result
    // is still true.
    const bool bDisabled = pSettings != nullptr && pSettings->GetBool("Debug/DisableVideoMode", false);
    if (!bDisabled && g_pMenuHost != nullptr)
        g_pMenuHost->ChangeResolution(WIDTHS[nResolution], HEIGHTS[nResolution],
                                      static_cast<int>(anRates[static_cast<size_t>(nRefresh)]));
    return true;
}
