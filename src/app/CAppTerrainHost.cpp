#include "app/CAppTerrainHost.h"

#include "app/CApp.h"
#include "landscape/CLandscape.h"
#include "landscape/CTileCache.h"
#include "render/D3DWrapper.h"
#include "world/CWorld.h"

namespace
{
CAppTerrainHost g_TerrainHost;
const CMatrix4 s_mIdentity;

D3DWrapper* Wrapper()
{
    return g_pApp != nullptr ? g_pApp->m_pD3DWrapper : nullptr;
}
} // namespace

void CAppTerrainHost::Install()
{
    g_LandscapeLinks.pDrawHost = &g_TerrainHost;
    const D3DWrapper* pWrapper = Wrapper();
    g_TileCache.SetDevice(pWrapper != nullptr ? pWrapper->m_pDevice : nullptr);
    if (g_pApp != nullptr)
        g_TileCache.SetDisableLevels(g_pApp->m_Settings.GetBool("Debug/DisableLTexLevels", false));
}

void CAppTerrainHost::AttachLandscape()
{
    const D3DWrapper* pWrapper = Wrapper();
    CLandscape* pLandscape =
        g_pApp != nullptr && g_pApp->m_pWorld != nullptr ? g_pApp->m_pWorld->m_pLandscape : nullptr;
    if (pWrapper == nullptr || pLandscape == nullptr)
        return;
    // Neither hardware nor mixed processing named: the device transforms on the processor.
    const bool bSoftware = (pWrapper->m_dwBehaviorFlags &
                            (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING)) == 0;
    pLandscape->SetDevice(pWrapper->m_pDevice, bSoftware);
    pLandscape->OnDeviceReset();
}

void CAppTerrainHost::Uninstall()
{
    g_TileCache.Reset(true);
    g_TileCache.SetDevice(nullptr);
    if (g_LandscapeLinks.pDrawHost == &g_TerrainHost)
        g_LandscapeLinks.pDrawHost = nullptr;
}

const CMatrix4& CAppTerrainHost::GetViewMatrix()
{
    const D3DWrapper* pWrapper = Wrapper();
    return pWrapper != nullptr ? pWrapper->m_mView : s_mIdentity;
}

CVector3 CAppTerrainHost::GetCameraPosition()
{
    const D3DWrapper* pWrapper = Wrapper();
    return pWrapper != nullptr ? pWrapper->m_vCameraPos : CVector3(0.0f, 0.0f, 0.0f);
}

void CAppTerrainHost::SetLandscapeViewAsWorld()
{
    if (D3DWrapper* pWrapper = Wrapper())
        pWrapper->SetLandscapeViewAsWorld();
}

void CAppTerrainHost::SetViewAsWorld()
{
    if (D3DWrapper* pWrapper = Wrapper())
        pWrapper->SetViewAsWorld();
}

void CAppTerrainHost::EnableFog(bool bOn)
{
    if (D3DWrapper* pWrapper = Wrapper())
        bOn ? pWrapper->EnableFog() : pWrapper->DisableFog();
}

uint32_t CAppTerrainHost::GetFogColor()
{
    const D3DWrapper* pWrapper = Wrapper();
    return pWrapper != nullptr ? pWrapper->m_dwFogColor : 0;
}

bool CAppTerrainHost::IsLandscapeDrawn()
{
    return g_pApp == nullptr || g_pApp->m_pWorld == nullptr || g_pApp->m_pWorld->m_bDrawLandscape;
}

void CAppTerrainHost::BeginDebugDraw()
{
    if (D3DWrapper* pWrapper = Wrapper())
        pWrapper->BeginDebugDraw();
}

void CAppTerrainHost::EndDebugDraw()
{
    if (D3DWrapper* pWrapper = Wrapper())
        pWrapper->EndDebugDraw();
}

void CAppTerrainHost::DrawLine2D(float fX0, float fY0, float fX1, float fY1, uint32_t dwColor)
{
    if (D3DWrapper* pWrapper = Wrapper())
        pWrapper->DrawDebugLine2D(fX0, fY0, fX1, fY1, dwColor);
}

void CAppTerrainHost::FillRect2D(float fX0, float fY0, float fX1, float fY1, uint32_t dwColor)
{
    if (D3DWrapper* pWrapper = Wrapper())
        pWrapper->FillDebugRect(fX0, fY0, fX1, fY1, dwColor);
}

void CAppTerrainHost::DrawText2D(int nX, int nY, uint32_t dwColor, const char* pszText)
{
    if (D3DWrapper* pWrapper = Wrapper())
        pWrapper->DrawDebugText(nX, nY, dwColor, pszText);
}

bool CAppTerrainHost::ProjectToScreen(const CVector3& vPoint, float& fX, float& fY)
{
    const D3DWrapper* pWrapper = Wrapper();
    if (pWrapper == nullptr)
        return false;
    const CVector3 v = pWrapper->ProjectToScreen(vPoint);
    fX = v.x;
    fY = v.y;
    return v.z >= 0.0f;
}
