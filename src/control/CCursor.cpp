#include "control/CCursor.h"

#include "control/ControlServices.h"
#include "core/CBinaryFile.h"
#include "platform/Window.h"
#include "render/D3DWrapper.h"
#include "world/CThing.h"
#include "world/CThingGrid.h"
#include "world/RayFilters.h"
#include "world/WorldLinks.h"

#include <cmath>

CCursor::CCursor()
    : m_bCastAllEffects(0), m_fEffectForce(0.0f), m_fEffectDamage(0.0f), m_pWindow(nullptr), m_pView(nullptr),
      m_fX(0.0f), m_fY(0.0f), m_pfnPointerSource(nullptr), m_nCursorEffect(-1), m_bOrderDown(0)
{
}

CCursor::~CCursor() {}

void CCursor::Attach(const Platform::CWindow* pWindow, const D3DWrapper* pView)
{
    m_pWindow = pWindow;
    m_pView = pView;
}

void CCursor::Update()
{
    int nX = 0, nY = 0;
    const bool bRead = m_pfnPointerSource != nullptr
                           ? m_pfnPointerSource(nX, nY)
                           : m_pWindow != nullptr && m_pWindow->GetCursorPos(nX, nY);
    if (bRead)
        SetPosition(static_cast<float>(nX), static_cast<float>(nY));
}

void CCursor::ClearPickCache() {}

void CCursor::ShowWait() {}

void CCursor::ReleaseDeviceResources() {}

void CCursor::CreateDeviceResources() {}

void CCursor::SetPosition(float fX, float fY)
{
    m_fX = fX;
    m_fY = fY;
}

bool CCursor::Pick(CVector3* pPoint, CVector3* pNormal, CThing** ppThing, bool bWalkToOwner, bool bThings,
                   int* pPart)
{
    if (m_pView == nullptr)
        return false;
    const CVector3 vDirection =
        m_pView->ScreenToWorldDir(std::floor(m_fX), std::floor(m_fY)) * m_pView->m_fFarPlane;
    return PickAlong(m_pView->m_vCameraPos, vDirection, pPoint, pNormal, ppThing, bWalkToOwner, bThings,
                     pPart);
}

bool CCursor::PickAlong(const CVector3& vEye, const CVector3& vDirection, CVector3* pPoint, CVector3* pNormal,
                        CThing** ppThing, bool bWalkToOwner, bool bThings, int* pPart)
{
    CThingGrid* pGrid = GetWorldMainGrid();
    if (pGrid == nullptr)
        return false;
    const uint32_t dwFlags = bThings ? RAY_LANDSCAPE | RAY_THINGS : RAY_LANDSCAPE;
    float t = 0.0f;
    CVector3 vNormal;
    CThing* pThing = nullptr;
    int nPart = -1;
    if (!pGrid->RayCast(vEye, vEye + vDirection, dwFlags, bThings ? MakeRayFilterPickUnits() : nullptr, &t,
                        &vNormal, &pThing, nullptr, &nPart))
        return false;
    // A hit part of a unit stands for the topmost entity it hangs from.
    if (bWalkToOwner)
        while (pThing != nullptr && pThing->m_pParent != nullptr &&
               static_cast<CAgent*>(pThing->m_pParent)->HasAnyClassBit(cbENTITY))
            pThing = static_cast<CThing*>(pThing->m_pParent);
    if (pPoint != nullptr)
        *pPoint = vEye + vDirection * t;
    if (pNormal != nullptr)
        *pNormal = vNormal;
    if (ppThing != nullptr)
        *ppThing = pThing;
    if (pPart != nullptr)
        *pPart = nPart;
    return true;
}

bool CCursor::OnSelectButton(bool bPressed, int nX, int nY)
{
    const SInterfaceLinks& links = g_InterfaceLinks;
    // The button message goes to the tree in any case, so that a window that saw the press also
    // sees the release; the hit test only decides who owns a press.
    const bool bTaken = links.pfnButton != nullptr && links.pfnButton(nX, nY, bPressed);
    if (bTaken)
        return true;
    return bPressed && links.pfnIsWindowAt != nullptr && links.pfnIsWindowAt(nX, nY);
}

bool CCursor::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("CCursorStart", bSave) && file.SaveLoadMarker("CCursorEnd", bSave);
}
