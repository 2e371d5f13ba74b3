/*
 * Answers the command input's questions about the cursor, the pick and the camera from the global
 * control services, and keeps the one host in force. Callers go through GetCommandInputHost, which
 * gives the installed host or, without one, a built-in default.
 */
#include "control/CommandInputHost.h"

#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/ControlServices.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "units/CEntity.h"

namespace
{
// Not owned; null means the built-in host answers.
ICommandInputHost* s_pHost = nullptr;
} // namespace

bool CCommandInputHost::Pick(float fX, float fY, CVector3& vPoint, CEntity*& pEntity, int32_t& nPart)
{
    // Set first, so a failed call or a miss also reports no entity and part -1.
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
        pEntity = dynamic_cast<CEntity*>(pThing);
        // A hit thing that isn't a CEntity gives only its point; its part number is dropped.
        nPart = pEntity != nullptr ? nHitPart : -1;
        return true;
    }
    // Nothing under the pixel: the far end of the view ray through it.
    vPoint = pView->m_vCameraPos + pView->ScreenToWorldDir(fX, fY) * pView->GetFarPlane();
    return true;
}

bool CCommandInputHost::GetCursor(float& fX, float& fY)
{
    if (g_pCursor == nullptr)
        return false;
    fX = g_pCursor->GetX();
    fY = g_pCursor->GetY();
    return true;
}

void CCommandInputHost::MoveCameraToPoint(const CVector3& vPoint, bool bAtOnce)
{
    if (g_pCamera != nullptr)
        g_pCamera->MoveToPoint(vPoint, bAtOnce);
}

ICommandInputHost& GetCommandInputHost()
{
    static CCommandInputHost s_Own;
    return s_pHost != nullptr ? *s_pHost : s_Own;
}

ICommandInputHost* SetCommandInputHost(ICommandInputHost* pHost)
{
    ICommandInputHost* pBefore = s_pHost;
    s_pHost = pHost;
    return pBefore;
}
