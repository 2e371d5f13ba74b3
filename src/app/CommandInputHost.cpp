#include "app/CommandInputHost.h"

#include "app/CApp.h"
#include "control/CAIInputManager.h"
#include "control/CommandInputHost.h"
#include "hud/COverhead.h"
#include "players/LocalCommandInput.h"
#include "ui/CGUIManager.h"
#include "ui/CSprite.h"
#include "ui/UIServices.h"

#include <cmath>
#include <new>

namespace
{
class CAppCommandInputHost final : public CCommandInputHost
{
public:
    void OpenBuildPanel() override;
    CSprite* CreateSprite(const char* pszTexture, int32_t nLeft, int32_t nTop, int32_t nRight,
                          int32_t nBottom) override;
    void ReleaseSprite(CSprite* pSprite) override;
    void DrawSprite(CSprite* pSprite, float fX0, float fY0, float fX1, float fY1, uint32_t dwColor) override;
};

// A placement given up goes back to the build panel.
void CAppCommandInputHost::OpenBuildPanel()
{
    if (g_pApp != nullptr && g_pApp->m_pOverhead != nullptr)
        g_pApp->m_pOverhead->OpenBuildPanel();
}

CSprite* CAppCommandInputHost::CreateSprite(const char* pszTexture, int32_t nLeft, int32_t nTop,
                                            int32_t nRight, int32_t nBottom)
{
    CSprite* pSprite = new (std::nothrow) CSprite;
    if (pSprite != nullptr && !pSprite->Load(pszTexture, nLeft, nTop, nRight, nBottom))
    {
        delete pSprite;
        return nullptr;
    }
    return pSprite;
}

void CAppCommandInputHost::ReleaseSprite(CSprite* pSprite)
{
    if (pSprite == nullptr)
        return;
    pSprite->Release();
    delete pSprite;
}

void CAppCommandInputHost::DrawSprite(CSprite* pSprite, float fX0, float fY0, float fX1, float fY1,
                                      uint32_t dwColor)
{
    CGUIManager* pGUI = g_pGUIManager;
    if (pGUI == nullptr || pSprite == nullptr)
        return;
    const SRect rect{static_cast<int32_t>(std::floor(fX0)), static_cast<int32_t>(std::floor(fY0)),
                     static_cast<int32_t>(std::floor(fX1)), static_cast<int32_t>(std::floor(fY1))};
    const bool bOpen = !pGUI->Is2DMode();
    if (bOpen)
        pGUI->Begin2D();
    pGUI->DrawSpriteStretched(rect, *pSprite, dwColor);
    if (bOpen)
        pGUI->End2D();
}
} // namespace

void InstallCommandInputHost()
{
    static CAppCommandInputHost s_Host;
    if (ICommandInputHost* pBefore = SetCommandInputHost(&s_Host); pBefore != nullptr && pBefore != &s_Host)
        SetCommandInputHost(pBefore);
    SetLocalCommandInputMaker(CAIInputManager::MakeLocal);
}
