#include "ui/menus/CCreditsScreen.h"

#include "core/LocalizedText.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIPanelWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/MenuHost.h"
#include "ui/UIServices.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/MenuBackground.h"

#include <algorithm>

CCreditsScreen::~CCreditsScreen()
{
    if (m_pCreditsText != nullptr)
        m_pCreditsText->Release();
    if (m_pTopFrame != nullptr)
        m_pTopFrame->Release();
}

int32_t CCreditsScreen::GetScreenHeight() const
{
    if (g_pD3DWrapper != nullptr && g_pD3DWrapper->m_PresentParams.BackBufferHeight != 0)
        return static_cast<int32_t>(g_pD3DWrapper->m_PresentParams.BackBufferHeight);
    // No device: the screen is what the interface's root covers.
    return m_pRoot != nullptr ? m_pRoot->GetScreenRect().m_nBottom : 0;
}

void CCreditsScreen::Create(CMenuManager* pManager)
{
    CMenuScreen::Create(pManager);
    SetMenuBackground(*this, "Overhead\\MainMenu\\saveBack.tga");
    // Back keeps its place at the right end of the common row, whole on the screen; the hint line
    // stands over it there, clear of the column the text rises through (from the left edge).
    m_pBack->SetHidden(false);
    int32_t nBackWidth = 0, nBackHeight = 0;
    m_pBack->GetSize(nBackWidth, nBackHeight);
    const SAnchoredPoint ptOverBack = {m_pBack->m_ptPos.m_nX, m_pBack->m_ptPos.m_nY - HINT_GAP,
                                       SAnchoredPoint::apRIGHT_BOTTOM};
    m_pHintPanel->m_ptPos = ptOverBack;
    m_pHintPanel->m_ptBottomRight = ptOverBack;
    m_pHintText->SetWrapWidth(nBackWidth);

    const int32_t nHeight = GetScreenHeight();
    m_dCreditsY = nHeight;
    m_pCreditsText = new CGUIStaticTextWindow;
    m_pCreditsText->Create(m_pRoot, SAnchoredPoint{TEXT_X, nHeight, SAnchoredPoint::apLEFT_TOP},
                           GetLocalizedText("Credits_Text"),
                           &g_pGUIManager->GetFont(CGUIManager::gfMENU_HIGHLIGHTED));
    m_pCreditsText->m_bShadow = true;
    m_pCreditsText->m_bOutline = false;
    m_pCreditsText->SetWrapWidth(TEXT_WIDTH);

    m_pTopFrame = new CGUIStaticSpriteWindow;
    m_pTopFrame->Create(m_pRoot, SAnchoredPoint{0, 0, SAnchoredPoint::apLEFT_TOP},
                        CSprite("Overhead\\MainMenu\\TopFramed.tga", 0, 0, CMenuManager::MENU_WIDTH,
                                CMenuManager::MENU_HEIGHT));
    m_pTopFrame->m_bStretched = true;
    m_pTopFrame->m_ptBottomRight = SAnchoredPoint{0, 0, SAnchoredPoint::apRIGHT_BOTTOM};
}

void CCreditsScreen::Update()
{
    m_pTopFrame->BringToFront();
    m_pHintPanel->BringToFront();

    const int32_t nHeight = GetScreenHeight();
    // Only once the last line has left the top: a text shorter than the screen is not cut short.
    if (m_pCreditsText->GetScreenRect().m_nBottom < 0)
        m_dCreditsY = nHeight;
    const double dFrameTime = g_pMenuHost != nullptr ? g_pMenuHost->GetFrameTime() : 0.0;
    m_dCreditsY -= nHeight * dFrameTime * RISE_PER_SECOND;

    // Rounded by truncation, as the text's x and anchor stay; the clamp only keeps the conversion
    // defined should a frame time ever be absurd.
    m_pCreditsText->m_ptPos.m_nY = static_cast<int32_t>(std::clamp(m_dCreditsY + 0.5, -1.0e9, 1.0e9));
}

void CCreditsScreen::OnButton(CGUIButtonWindow* pButton)
{
    if (GetMenuID(pButton) == ID_BACK)
        m_pManager->ShowMainMenu();
}
