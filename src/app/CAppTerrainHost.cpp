/*
 * Connects the terrain drawing and the lightmap computation to the running application through two
 * global link tables and one host object. Answers about the application are looked up from g_pApp
 * at the moment of the call, and no pointer is kept between calls. That lets Install fill the
 * tables before there is a world: the same functions give fallback values until one appears.
 * AttachLandscape is the later step that needs the world's landscape, and Uninstall takes the
 * links and the device away again.
 */
#include "app/CAppTerrainHost.h"

#include "app/CApp.h"
#include "app/CAppState.h"
#include "landscape/CLandscape.h"
#include "landscape/CLandscapeRect.h"
#include "landscape/CTileCache.h"
#include "landscape/GroundHeight.h"
#include "lightmaps/LightingLinks.h"
#include "lightmaps/LightmapsStorage.h"
#include "lightmaps/ModelShadowTest.h"
#include "render/D3DWrapper.h"
#include "sky/CSky.h"
#include "sky/CSkyBody.h"
#include "things/CThingGrid.h"
#include "world/CWorld.h"

namespace
{
// The single instance behind the draw link. It has no fields of its own; Uninstall compares its
// address to tell whether the link is still this one.
CAppTerrainHost g_TerrainHost;
// Has static lifetime because GetViewMatrix returns a reference, which must stay valid when there
// is no wrapper to refer to.
const CMatrix4 s_mIdentity;

D3DWrapper* Wrapper()
{
    return g_pApp != nullptr ? g_pApp->m_pD3DWrapper : nullptr;
}

CWorld* World()
{
    return g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
}

CLandscape* Landscape()
{
    CWorld* pWorld = World();
    return pWorld != nullptr ? pWorld->m_pLandscape : nullptr;
}

double GetDayTime()
{
    const CAppState* pState = g_pApp != nullptr ? g_pApp->GetState() : nullptr;
    return pState != nullptr ? pState->GetDayTime() : 0.0;
}

double GetRealFrameTime()
{
    const CAppState* pState = g_pApp != nullptr ? g_pApp->GetState() : nullptr;
    return pState != nullptr ? pState->GetSmoothFrameTime() : 0.0;
}

// The lightmap computation's view of the world: the terrain, the thing grid's shadow rays and the
// sky's bodies. Without a world every answer is the links' neutral one.
void GetExtent(float& fWidth, float& fHeight)
{
    // The map is square, so one size serves as both width and height.
    const CLandscape* pLandscape = Landscape();
    fWidth = fHeight = pLandscape != nullptr ? pLandscape->GetMapSize() : 0.0f;
}

float GetHeightOfGround(float fX, float fY)
{
    return GetGroundHeight(Landscape(), SPoint2D{fX, fY});
}

// The straight-up normal is written first, so the caller has a usable vector even without a
// landscape.
void GetGroundNormal(float fX, float fY, CVector3& vNormal)
{
    vNormal = CVector3(0.0f, 0.0f, 1.0f);
    if (const CLandscape* pLandscape = Landscape())
        pLandscape->GetNormal(vNormal, CVector3(fX, fY, 0.0f));
}

// The rectangle is allocated here and not remembered, so whoever receives it has to delete it.
// Null means there is no landscape.
CLandscapeRect* MakeNormals(const CVector3& a, const CVector3& b)
{
    return Landscape() != nullptr ? new CLandscapeRect(a, b) : nullptr;
}

// Without a world or a grid this reports no hit and leaves t unwritten, so t may be read only
// after a true result. The model shadow test is handed over only when RAY_CONFIRM is set; flag
// bits outside the three named ones are masked off.
bool CastShadowRay(const CVector3& vFrom, const CVector3& vTo, uint32_t dwFlags, float& t)
{
    CWorld* pWorld = World();
    if (pWorld == nullptr || pWorld->m_pThingGrid == nullptr)
        return false;
    // The link's flags are the grid's: terrain, things, and things confirmed by their model shadows.
    return pWorld->m_pThingGrid->RayCast(
        vFrom, vTo, dwFlags & (RAY_LANDSCAPE | RAY_THINGS | RAY_CONFIRM), nullptr, &t, nullptr, nullptr,
        (dwFlags & RAY_CONFIRM) != 0 ? ModelShadows::TestModelShadow : nullptr);
}

// Body 0 is the sun, 1 the moon and 2 Selena. Any other number, such as 3, selects no body and
// returns false with the direction and the colour untouched, just as a missing sky does.
bool GetBodyLight(int nBody, double dHour, CVector3& vDirection, uint32_t& dwColor)
{
    const CWorld* pWorld = World();
    const CSky* pSky = pWorld != nullptr ? pWorld->m_pSky : nullptr;
    const CCelestialBody* pBody = nullptr;
    if (pSky != nullptr)
        pBody = nBody == 0   ? pSky->m_pSun
                : nBody == 1 ? pSky->m_pMoon
                : nBody == 2 ? pSky->m_pSelena
                             : nullptr;
    if (pBody == nullptr)
        return false;
    pBody->GetCelestialLight(&vDirection, static_cast<float>(dHour), &dwColor);
    return true;
}

uint32_t GetSkyColor(double dHour)
{
    const CWorld* pWorld = World();
    return pWorld != nullptr && pWorld->m_pSky != nullptr
               ? pWorld->m_pSky->GetSkyColor(static_cast<float>(dHour))
               : 0;
}
} // namespace

void CAppTerrainHost::Install()
{
    g_LandscapeLinks.pDrawHost = &g_TerrainHost;
    g_LandscapeLinks.pfnGetDayTime = GetDayTime;
    g_LandscapeLinks.pfnGetRealFrameTime = GetRealFrameTime;
    g_LightingLinks.pfnGetExtent = GetExtent;
    g_LightingLinks.pfnGetHeight = GetHeightOfGround;
    g_LightingLinks.pfnGetNormal = GetGroundNormal;
    g_LightingLinks.pfnMakeNormals = MakeNormals;
    g_LightingLinks.pfnCastShadowRay = CastShadowRay;
    g_LightingLinks.pfnGetBodyLight = GetBodyLight;
    g_LightingLinks.pfnGetSkyColor = GetSkyColor;
    const D3DWrapper* pWrapper = Wrapper();
    g_TileCache.SetDevice(pWrapper != nullptr ? pWrapper->m_pDevice : nullptr);
    // Before any area loads: the lightmap file's tiles are decoded straight into the textures.
    g_LightmapsStorage.SetDevice(pWrapper != nullptr ? pWrapper->m_pDevice : nullptr);
    // Without an application the cache keeps whatever level setting it had.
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
    // With only D3DCREATE_SOFTWARE_VERTEXPROCESSING (0x20) set, masking with 0x40 | 0x80 gives 0
    // and bSoftware is true; with the hardware flag 0x40 it is false. The device has to be set
    // before OnDeviceReset, which makes the buffers on it.
    pLandscape->SetDevice(pWrapper->m_pDevice, bSoftware);
    pLandscape->OnDeviceReset();
}

void CAppTerrainHost::Uninstall()
{
    // The textures go first, while the cache still has its device.
    g_TileCache.Reset(true);
    g_TileCache.SetDevice(nullptr);
    // Drops the lightmap textures; the stages keep their lighting for a device to come.
    g_LightmapsStorage.SetDevice(nullptr);
    // If another host has taken over the draw link, both tables are left alone. Otherwise the
    // landscape table loses just the three entries set by Install, as others fill the rest of it,
    // while the lighting table returns to its defaults as a whole.
    if (g_LandscapeLinks.pDrawHost == &g_TerrainHost)
    {
        g_LandscapeLinks.pDrawHost = nullptr;
        g_LandscapeLinks.pfnGetDayTime = nullptr;
        g_LandscapeLinks.pfnGetRealFrameTime = nullptr;
        g_LightingLinks = SLightingLinks();
    }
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

// The count is the number of tiles per side squared: 4 per side would give 16 pages. It stays 0
// when the stage has no pages, so a null result never comes with a positive count. The array
// belongs to the lightmap storage.
IDirect3DTexture9* const* CAppTerrainHost::GetLightmapPages(int32_t nStage, int32_t& nCount)
{
    nCount = 0;
    // Pending lighting changes reach the textures here, for just the stages that are drawn.
    IDirect3DTexture9** apPages = g_LightmapsStorage.FlushStageChanges(nStage);
    if (apPages != nullptr)
        nCount = g_LightmapsStorage.GetTiles() * g_LightmapsStorage.GetTiles();
    return apPages;
}

// The world's switch counts only once there is a world; before that the answer is true.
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

// Without a wrapper fX and fY are not written.
bool CAppTerrainHost::ProjectToScreen(const CVector3& vPoint, float& fX, float& fY)
{
    const D3DWrapper* pWrapper = Wrapper();
    if (pWrapper == nullptr)
        return false;
    const CVector3 v = pWrapper->ProjectToScreen(vPoint);
    fX = v.x;
    fY = v.y;
    // A negative z rejects the point, though fX and fY have been written by then, so callers must
    // go by the result and not by the coordinates. A z of exactly 0 still passes.
    return v.z >= 0.0f;
}
