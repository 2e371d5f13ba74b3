/*
 * Connects the command input to the running application through one host object. Requests about
 * the panel, the minimap and drawing are passed on to the overhead and the interface manager,
 * which are looked up through globals at each call, so a call made before they exist does nothing
 * or reports failure. Sprites handed out by CreateSprite belong to the caller until it gives them
 * back to ReleaseSprite. InstallCommandInputHost registers the object and the maker of the local
 * command input.
 */
#include "app/CommandInputHost.h"

#include "app/CApp.h"
#include "control/CAIInputManager.h"
#include "control/CommandInputHost.h"
#include "core/Math.h"
#include "hud/CGameOverhead.h"
#include "hud/COverhead.h"
#include "players/LocalCommandInput.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "ui/CGUIManager.h"
#include "ui/CSprite.h"
#include "ui/UIServices.h"

#include <cmath>
#include <new>

namespace
{
// Holds no data of its own, so a single instance can serve every caller and nothing goes stale
// when the interface is rebuilt.
class CAppCommandInputHost final : public CCommandInputHost
{
public:
    bool HasGamePanel() override;
    void AddMapMark(float fX, float fY, const char* pszMark) override;
    void OpenBuildPanel() override;
    bool MinimapPointAt(float fX, float fY, CVector3& vPoint) override;
    CSprite* CreateSprite(const char* pszTexture, int32_t nLeft, int32_t nTop, int32_t nRight,
                          int32_t nBottom) override;
    void ReleaseSprite(CSprite* pSprite) override;
    void DrawSprite(CSprite* pSprite, float fX0, float fY0, float fX1, float fY1, uint32_t dwColor) override;
};

// Folds a missing application and a missing overhead into one null, so callers have a single
// pointer to test.
COverhead* Overhead()
{
    return g_pApp != nullptr ? g_pApp->m_pOverhead : nullptr;
}

bool CAppCommandInputHost::HasGamePanel()
{
    const COverhead* pOverhead = Overhead();
    return pOverhead != nullptr && pOverhead->m_pGameOverhead != nullptr;
}

// A map event's mark stands on the minimap where the world point shows; a point outside the map's
// shown part gets none.
void CAppCommandInputHost::AddMapMark(float fX, float fY, const char* pszMark)
{
    COverhead* pOverhead = Overhead();
    CGameOverhead* pGame = pOverhead != nullptr ? pOverhead->m_pGameOverhead : nullptr;
    const D3DWrapper* pWrapper = g_pD3DWrapper;
    float fScreenX = 0.0f, fScreenY = 0.0f;
    // The null tests must stay ahead of WorldToMinimapWindow, which is called through pOverhead
    // and fills the screen position used below.
    if (pGame == nullptr || pWrapper == nullptr ||
        !pOverhead->WorldToMinimapWindow(CVector3(fX, fY, 0.0f), fScreenX, fScreenY))
        return;
    pGame->AddMapMark(fScreenX, fScreenY, pszMark, pOverhead->IsMapShown(), pWrapper->m_fPixelTanX,
                      pWrapper->m_fPixelTanY);
}

// An order given on the minimap goes to the world point under the cursor; the ground's height is
// the order's own.
bool CAppCommandInputHost::MinimapPointAt(float fX, float fY, CVector3& vPoint)
{
    COverhead* pOverhead = Overhead();
    // A pixel far off the screen is no point of the map either way.
    constexpr int32_t FAR_PIXEL = 1 << 20;
    // This runs before the finiteness test below, and the result for a NaN or an infinity is
    // thrown away there. The limits are 1048576 pixels either way.
    const int32_t nX = FloorToIndex(fX, -FAR_PIXEL, FAR_PIXEL);
    const int32_t nY = FloorToIndex(fY, -FAR_PIXEL, FAR_PIXEL);
    float fWorldX = 0.0f, fWorldY = 0.0f;
    if (pOverhead == nullptr || !std::isfinite(fX) || !std::isfinite(fY) ||
        !pOverhead->MinimapWindowToWorld(nX, nY, fWorldX, fWorldY))
        return false;
    // The caller's point is written only on success; after a false return it still holds its old
    // value.
    vPoint = CVector3(fWorldX, fWorldY, 0.0f);
    return true;
}

// A placement given up goes back to the build panel.
void CAppCommandInputHost::OpenBuildPanel()
{
    if (g_pApp != nullptr && g_pApp->m_pOverhead != nullptr)
        g_pApp->m_pOverhead->OpenBuildPanel();
}

CSprite* CAppCommandInputHost::CreateSprite(const char* pszTexture, int32_t nLeft, int32_t nTop,
                                            int32_t nRight, int32_t nBottom)
{
    // Lack of memory and a texture that fails to load both end in a null return, so the caller has
    // one failure to handle.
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
    // Floor rounds down on both sides of zero, where a plain cast would round toward it: -0.5
    // becomes -1, not 0, so a frame dragged past the left edge moves evenly.
    const SRect rect{static_cast<int32_t>(std::floor(fX0)), static_cast<int32_t>(std::floor(fY0)),
                     static_cast<int32_t>(std::floor(fX1)), static_cast<int32_t>(std::floor(fY1))};
    // 2D mode is opened only when no caller has it open, and only then closed; ending a caller's
    // own mode would break off the rest of its drawing.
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
    // A function's static object lives until the program ends, so the registered pointer stays
    // valid.
    static CAppCommandInputHost s_Host;
    // The setter returns the host it replaced, so this one goes in first and a different earlier
    // host is then put back. On a second call the earlier host is s_Host itself and it stays.
    if (ICommandInputHost* pBefore = SetCommandInputHost(&s_Host); pBefore != nullptr && pBefore != &s_Host)
        SetCommandInputHost(pBefore);
    // Unlike the host, the maker is set on every call, whatever was there before.
    SetLocalCommandInputMaker(CAIInputManager::MakeLocal);
}
