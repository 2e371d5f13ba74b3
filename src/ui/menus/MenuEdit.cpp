/*
 * Opens a text edit inside a menu button, closes it again and cuts player names to length. Closing
 * does not bring back the label that opening cleared, so the caller has to set it.
 */
#include "ui/menus/MenuEdit.h"

#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIEditWindow.h"
#include "ui/CGUIManager.h"
#include "ui/UIServices.h"

namespace
{
// Wide enough for 31 characters of the interface font, and inside a 266-wide column button.
constexpr int32_t EDIT_WIDTH = 200;
} // namespace

CGUIEditWindow* OpenButtonEdit(CGUIButtonWindow* pButton, const std::u16string& strText)
{
    CGUIFont* pFont = g_pGUIManager != nullptr ? &g_pGUIManager->GetFont(CGUIManager::gfUI) : nullptr;
    pButton->SetText(std::u16string(), pFont, false, false);
    // CloseButtonEdit gives up the reference that starts here.
    auto* pEdit = new CGUIEditWindow;
    pEdit->Create(pButton, SAnchoredPoint{0, 5, SAnchoredPoint::apLEFT_TOP}, EDIT_WIDTH, strText, pFont);
    pEdit->m_bShadow = true;
    pEdit->m_bOutline = false;
    pEdit->SetFocus(true);
    return pEdit;
}

void CloseButtonEdit(CGUIEditWindow*& pEdit)
{
    if (pEdit == nullptr)
        return;
    pEdit->SetFocus(false);
    // Destroy has to precede Release, after which the object may be gone.
    pEdit->Destroy();
    pEdit->Release();
    pEdit = nullptr;
}

// A name of 40 bytes keeps its first 31.
std::string CutPlayerName(const std::string& strName)
{
    return strName.size() > PLAYER_NAME_BYTES ? strName.substr(0, PLAYER_NAME_BYTES) : strName;
}
