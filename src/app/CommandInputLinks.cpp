/*
 * Supplies the functions behind the command input's table of links. Each works on the global
 * cursor, camera, view or interface manager as it stands at the moment of the call, and gives up
 * quietly when the one it needs is missing. InstallCommandInputLinks puts them into the shared
 * table g_CommandInputLinks. Sprites made here are owned by the caller and must come back through
 * ReleaseSprite.
 */
#include "app/CommandInputLinks.h"

#include "app/CApp.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/ControlServices.h"
#include "hud/COverhead.h"
#include "players/CommandInputLinks.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "ui/CGUIManager.h"
#include "ui/CSprite.h"
#include "ui/UIServices.h"
#include "units/CEntity.h"

#include <cmath>
#include <new>

namespace
{
// False means only that there is no cursor or view to pick with. A pixel with nothing under it
// still succeeds, with a null entity, part -1 and a point at the far plane's distance along the
// view ray.
bool Pick(float fX, float fY, CVector3& vPoint, CEntity*& pEntity, int32_t& nPart)
{
    pEntity = nullptr;
    nPart = -1;
    const D3DWrapper* pView = g_pD3DWrapper;
    if (g_pCursor == nullptr || pView == nullptr)
        return false;
    CThing* pThing = nullptr;
    int nHitPart = -1;
    const int32_t nX = static_cast<int32_t>(fX), nY = static_cast<int32_t>(fY);
    if (g_pCursor->PickAtScreenPoint(nX, nY, &vPoint, nullptr, &pThing, true, true, &nHitPart))
    {
        // The thing hit need not be an entity. The cast then gives null and the part is reset to
        // -1, but the hit point is kept, so an order can still go to that place.
        pEntity = dynamic_cast<CEntity*>(pThing);
        nPart = pEntity != nullptr ? nHitPart : -1;
        return true;
    }
    // Nothing under the pixel: the far end of the view ray through it.
    vPoint = pView->m_vCameraPos + pView->ScreenToWorldDir(fX, fY) * pView->GetFarPlane();
    return true;
}

bool GetCursor(float& fX, float& fY)
{
    // Without a cursor the two outputs are left untouched, so the caller must look at the result
    // first.
    if (g_pCursor == nullptr)
        return false;
    fX = g_pCursor->GetX();
    fY = g_pCursor->GetY();
    return true;
}

void MoveCameraToPoint(const CVector3& vPoint, bool bAtOnce)
{
    if (g_pCamera != nullptr)
        g_pCamera->MoveToPoint(vPoint, bAtOnce);
}

CSprite* CreateSprite(const char* pszTexture, int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom)
{
    CSprite* pSprite = new (std::nothrow) CSprite;
    // A sprite whose texture fails to load is deleted here, so a non-null result is a loaded one.
    if (pSprite != nullptr && !pSprite->Load(pszTexture, nLeft, nTop, nRight, nBottom))
    {
        delete pSprite;
        return nullptr;
    }
    return pSprite;
}

void ReleaseSprite(CSprite* pSprite)
{
    if (pSprite == nullptr)
        return;
    pSprite->Release();
    delete pSprite;
}

void DrawSprite(CSprite* pSprite, float fX0, float fY0, float fX1, float fY1, uint32_t dwColor)
{
    CGUIManager* pGUI = g_pGUIManager;
    if (pGUI == nullptr || pSprite == nullptr)
        return;
    // Corners are floored and not cut toward zero: -3.2 becomes -4, the same direction in which
    // 3.2 becomes 3.
    const SRect rect{static_cast<int32_t>(std::floor(fX0)), static_cast<int32_t>(std::floor(fY0)),
                     static_cast<int32_t>(std::floor(fX1)), static_cast<int32_t>(std::floor(fY1))};
    // Remembers whether 2D mode was opened here, so that a mode the caller opened is still open on
    // return.
    const bool bOpen = !pGUI->Is2DMode();
    if (bOpen)
        pGUI->Begin2D();
    pGUI->DrawSpriteStretched(rect, *pSprite, dwColor);
    if (bOpen)
        pGUI->End2D();
}
} // namespace

void InstallCommandInputLinks()
{
    // Every link is tested by itself, so a partly filled table has just its gaps filled and a
    // second call changes nothing.
    SCommandInputLinks& links = g_CommandInputLinks;
    if (links.pfnPick == nullptr)
        links.pfnPick = Pick;
    if (links.pfnGetCursor == nullptr)
        links.pfnGetCursor = GetCursor;
    if (links.pfnMoveCameraToPoint == nullptr)
        links.pfnMoveCameraToPoint = MoveCameraToPoint;
    if (links.pfnCreateSprite == nullptr)
        links.pfnCreateSprite = CreateSprite;
    if (links.pfnReleaseSprite == nullptr)
        links.pfnReleaseSprite = ReleaseSprite;
    if (links.pfnDrawSprite == nullptr)
        links.pfnDrawSprite = DrawSprite;
    // A placement given up goes back to the build panel.
    if (links.pfnOpenBuildPanel == nullptr)
        links.pfnOpenBuildPanel = []
        {
            if (g_pApp != nullptr && g_pApp->m_pOverhead != nullptr)
                g_pApp->m_pOverhead->OpenBuildPanel();
        };
}
