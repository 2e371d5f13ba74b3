/*
 * Sets a screen's background sprite and passes wait cursor requests to the widget host; both do
 * nothing when their target is absent.
 */
#include "ui/menus/MenuBackground.h"

#include "ui/CGUIPanelWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/WidgetHost.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuScreen.h"

void SetMenuBackground(CMenuScreen& screen, const char* pszPicture)
{
    if (screen.m_pBackground == nullptr)
        return;
    screen.m_pBackground->m_Sprite =
        CSprite(pszPicture, 0, 0, CMenuManager::MENU_WIDTH, CMenuManager::MENU_HEIGHT);
    // Alpha 0x80 is 128 of 255. In other cases the colour keeps its earlier value.
    if (screen.m_pManager != nullptr && screen.m_pManager->IsOptionsOnly())
        screen.m_pBackground->m_dwColor = 0x80FFFFFFu;
}

void ShowWaitCursor()
{
    if (IWidgetHost* pHost = g_pWidgetHost)
        pHost->ShowWaitCursor();
}
