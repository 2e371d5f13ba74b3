// The interface manager's one message box: opening it over the root and closing it.

#include "ui/CGUIManager.h"

#include "core/Math.h"
#include "platform/TextCodePage.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CGUIFrameWindow.h"
#include "ui/CGUIMessageBox.h"
#include "ui/WidgetHost.h"

void CGUIManager::ShowMessageBox(std::u16string_view strTitle, std::u16string_view strText, uint32_t dwFlags,
                                 PFNMessageBoxCallback pfnCallback, intptr_t nUser)
{
    if (m_pMessageBox != nullptr)
        return;
    // The box's text on the trace, so that a walk through the game can tell which box the player sees.
    DebugTrace("Message box: %s\n", Platform::WideToUtf8(strText).c_str());
    auto* pBox = new CGUIMessageBox(strTitle, strText, dwFlags);
    m_pMessageBox = pBox;
    pBox->Build(m_pDesktop);
    pBox->Complete(pfnCallback, nUser);
}

void CGUIManager::CloseMessageBox()
{
    CGUIMessageBox* pBox = m_pMessageBox;
    if (pBox == nullptr)
        return;
    // Cleared first: a script woken by the close may open the next box at once.
    m_pMessageBox = nullptr;
    pBox->Destroy();
    pBox->Release();
    if (IWidgetHost* pHost = g_pWidgetHost)
        pHost->OnMessageBoxClosed();
}

const CSprite& CGUIManager::GetMessageBoxPicture(int32_t nPicture)
{
    static constexpr const char* PICTURES[MESSAGE_BOX_PICTURES] = {
        CGUIFrameWindow::TOOLTIP_PICTURE,
        "Overhead\\Button-Yes.tga",
        "Overhead\\Button-No.tga",
    };
    CSprite& picture = m_aMessageBoxPictures[nPicture];
    if (picture.IsEmpty())
        picture.Load(PICTURES[nPicture], 0, 0, 0, 0);
    return picture;
}
