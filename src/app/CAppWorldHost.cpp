#include "app/CAppWorldHost.h"

#include "app/CApp.h"
#include "app/CAppState.h"
#include "audio/CSoundEmitterRegistry.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "hud/COverhead.h"
#include "landscape/CLandscape.h"
#include "lights/CLightManager.h"
#include "morphs/BitmapMorphManager.h"
#include "morphs/MorphManager.h"
#include "morphs/MorphScheduler.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "players/CAIRivalManager.h"
#include "render/CModelManager.h"
#include "render/CModelTemplate.h"
#include "render/D3DWrapper.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "things/WorldLinks.h"
#include "world/CWorld.h"

#include <algorithm>

namespace
{
D3DWrapper* Wrapper()
{
    return g_pApp != nullptr ? g_pApp->m_pD3DWrapper : nullptr;
}

CArea* CurrentArea()
{
    return g_pApp != nullptr && g_pApp->m_pGlobalWorld != nullptr ? g_pApp->m_pGlobalWorld->m_pCurrentArea
                                                                  : nullptr;
}

// Null while the game state is not entered: the game state keeps the camera then.
CCamera* Camera()
{
    return g_pApp != nullptr ? g_pApp->m_pCamera : nullptr;
}

// The clocks of the current state; outside any state (start-up, exit) those of the game state,
// whose clock is the one the world's objects run on.
void ReadAppClock(SWorldClock& clock)
{
    if (g_pApp == nullptr)
        return;
    clock.dAppTime = g_pApp->m_dTime;
    clock.dAppFrameTime = g_pApp->m_dFrameTime;
    const CAppState* pState = g_pApp->GetState() != nullptr ? g_pApp->GetState() : g_pApp->m_pGameState;
    if (pState == nullptr)
        return;
    clock.dGameTime = pState->m_dGameTime;
    clock.dGameFrameTime = pState->m_dGameFrameTime;
    clock.dGameSpeed = pState->m_dGameSpeed;
}

// Before the world is emptied, everything outside the scheduler and the grids lets go of the
// world's objects. Of the holders outside the world only the camera and the in-game interface's
// game part (rising hit numbers, tinted and counted units, minimap marks) keep any in this program (the
// strategic map, the cursor and the shadow cache hold none); the world itself drops its queued entities.
void ReleaseAppWorldHolders()
{
    if (g_pApp == nullptr)
        return;
    if (CCamera* pCamera = Camera())
        pCamera->Reset();
    if (g_pApp->m_pWorld != nullptr)
        g_pApp->m_pWorld->ReleaseQueuedEntities();
    if (g_pApp->m_pOverhead != nullptr)
        g_pApp->m_pOverhead->ReleaseWorldObjects();
    // The colour and light morphs hold each other through their manager's lists; the terrain morphs
    // hold the things they move and their authors.
    if (CLandscape* pLandscape = g_pApp->m_pWorld != nullptr ? g_pApp->m_pWorld->m_pLandscape : nullptr)
    {
        if (pLandscape->m_pBitmapMorphManager != nullptr)
            pLandscape->m_pBitmapMorphManager->Reset();
        if (pLandscape->m_pMorphManager != nullptr)
            pLandscape->m_pMorphManager->ReleaseThings();
        if (pLandscape->m_pMorphScheduler != nullptr)
            pLandscape->m_pMorphScheduler->ReleaseThings();
    }
}

// The application's answers to the world's links.
class CAppWorldLinks final : public IWorldLinks
{
public:
    // The grid and the scheduler are there from early in an area's load, before the world counts
    // as loaded: the scenery is created into them. The world empties both pointers before it
    // deletes what they point at.
    CThingGrid* GetMainGrid() override
    {
        CWorld* pWorld = g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
        return pWorld != nullptr ? pWorld->m_pThingGrid : nullptr;
    }
    CUpdateManager* GetUpdateManager() override
    {
        CWorld* pWorld = g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
        return pWorld != nullptr ? pWorld->m_pUpdateManager : nullptr;
    }
    void ReadClock(SWorldClock& clock) override { ReadAppClock(clock); }
    // The cursor's cached picks hold references for a frame; a save in mid-frame must not count them.
    int32_t CountUnsavedRefs(const CRefCounted* pObject) override
    {
        return g_pApp != nullptr && g_pApp->m_pCursor ? g_pApp->m_pCursor->CountPickCacheRefs(pObject) : 0;
    }
    CThing* GetCameraThing() override
    {
        CCamera* pCamera = Camera();
        return pCamera != nullptr ? pCamera->GetBoundThing() : nullptr;
    }
    bool GetCameraEye(CVector3& vEye) override
    {
        const CCamera* pCamera = Camera();
        if (pCamera == nullptr)
            return false;
        vEye = pCamera->m_vEye;
        return true;
    }
    void UpdateCamera() override
    {
        CCamera* pCamera = Camera();
        if (pCamera == nullptr)
            return;
        // The camera moves at the pace of real time, whatever the game's speed; it hands its
        // view to the renderer itself.
        const CAppState* pState = g_pApp->GetState() != nullptr ? g_pApp->GetState() : g_pApp->m_pGameState;
        pCamera->Update(pState != nullptr ? static_cast<float>(pState->m_dSmoothFrameTime) : 0.0f);
    }
    void UpdateThingLighting(CThing* pThing) override
    {
        CWorld* pWorld = g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
        if (pWorld != nullptr && pWorld->m_pLightManager != nullptr)
            pWorld->m_pLightManager->UpdateThingLighting(pThing);
    }
    void ReleaseWorldHolders() override { ReleaseAppWorldHolders(); }
    bool SaveLoadRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave) override
    {
        if (g_pApp == nullptr)
        {
            if (!bSave)
                pObject = nullptr;
            return false;
        }
        return g_pApp->SaveLoadThingRef(pObject, file, bSave);
    }
    int32_t GetLoadedVersion() override { return g_pApp != nullptr ? g_pApp->m_nLoadedVersion : 0; }
};

CAppWorldLinks s_AppWorldLinks;
} // namespace

void CAppWorldHost::InstallWorldLinks()
{
    g_pWorldLinks = &s_AppWorldLinks;

    // The terrain's split distances follow the camera's zoom and the view's width.
    SLandscapeLinks& landscape = g_LandscapeLinks;
    if (landscape.pfnGetCameraZoom == nullptr)
        landscape.pfnGetCameraZoom = GetCameraZoom;
    if (landscape.pfnGetFieldOfView == nullptr)
        landscape.pfnGetFieldOfView = []
        {
            const D3DWrapper* pWrapper = Wrapper();
            return pWrapper != nullptr ? pWrapper->m_fHorizontalFOV : 90.0f;
        };
    // The terrain's tessellation: the camera and its side and near planes (not the far plane: the
    // ground is refined up to the horizon).
    if (landscape.pfnGetView == nullptr)
        landscape.pfnGetView = [](SPlane* pPlanes, CVector3& vCamera)
        {
            const D3DWrapper* pWrapper = Wrapper();
            if (pWrapper == nullptr)
                return false;
            vCamera = pWrapper->m_vCameraPos;
            pPlanes[0] = pWrapper->m_aFrustum[D3DWrapper::FRUSTUM_LEFT];
            pPlanes[1] = pWrapper->m_aFrustum[D3DWrapper::FRUSTUM_RIGHT];
            pPlanes[2] = pWrapper->m_aFrustum[D3DWrapper::FRUSTUM_BOTTOM];
            pPlanes[3] = pWrapper->m_aFrustum[D3DWrapper::FRUSTUM_TOP];
            pPlanes[4] = pWrapper->m_aFrustum[D3DWrapper::FRUSTUM_NEAR];
            return true;
        };
    if (landscape.pfnGetGameTime == nullptr)
        landscape.pfnGetGameTime = []
        {
            SWorldClock clock;
            ReadAppClock(clock);
            return clock.dGameTime;
        };
}

CSettings* CAppWorldHost::GetSettings()
{
    return g_pApp != nullptr ? &g_pApp->m_Settings : nullptr;
}

CConsole* CAppWorldHost::GetConsole()
{
    return g_pApp != nullptr ? g_pApp->m_pConsole : nullptr;
}

bool CAppWorldHost::GetView(SWorldView& view)
{
    const D3DWrapper* pWrapper = Wrapper();
    if (pWrapper == nullptr)
        return false;
    std::copy(pWrapper->m_aFrustum, pWrapper->m_aFrustum + 6, view.m_aFrustum);
    view.m_vCameraPos = pWrapper->m_vCameraPos;
    view.m_vForward = pWrapper->m_vForward;
    view.m_vRight = pWrapper->m_vRight;
    view.m_vUp = pWrapper->m_vUp;
    view.m_fFarPlane = pWrapper->m_fFarPlane;
    view.m_fObjectsFarPlane = pWrapper->m_fObjectsFarPlane;
    view.m_fCameraZoom = GetCameraZoom();
    return true;
}

void CAppWorldHost::EvictManagedResources()
{
    if (D3DWrapper* pWrapper = Wrapper())
        pWrapper->EvictManagedResources();
}

void CAppWorldHost::HoldModelTemplates(CDynArray<void*>& aTemplates)
{
    if (g_pApp == nullptr || g_pApp->m_pModelManager == nullptr)
        return;
    CDynArray<CModelTemplate*> aHeld(1000);
    g_pApp->m_pModelManager->AddRefAllTemplates(aHeld);
    for (CModelTemplate* pTemplate : aHeld)
        if (aTemplates.Add(pTemplate) < 0)
            pTemplate->Release();
}

void CAppWorldHost::ReleaseModelTemplate(void* pTemplate)
{
    if (pTemplate != nullptr)
        static_cast<CModelTemplate*>(pTemplate)->Release();
}

void CAppWorldHost::DrawModelQueue()
{
    if (g_pApp != nullptr && g_pApp->m_pModelManager != nullptr)
        g_pApp->m_pModelManager->DrawQueue();
}

bool CAppWorldHost::CameraLookAt(const CVector3& vEye, const CVector3& vTarget)
{
    CCamera* pCamera = Camera();
    if (pCamera == nullptr)
        return false;
    // The camera follows any thing it is bound to (there is no separate following mode yet): a jump
    // made while it followed the debug unit would be undone by the next frame's follow step.
    pCamera->BindToThing(nullptr, false);
    pCamera->LookAt(vEye, vTarget, CVector3(0.0f, 0.0f, 1.0f), true);
    return true;
}

void CAppWorldHost::ResetCameraState()
{
    if (CCamera* pCamera = Camera())
    {
        pCamera->Reset();
        pCamera->OnWorldCleared();
    }
}

void CAppWorldHost::ReleaseCursorHold()
{
    if (g_pApp != nullptr && g_pApp->m_pCursor != nullptr)
        g_pApp->m_pCursor->ClearHover();
}

bool CAppWorldHost::IsNetworkClient()
{
    return g_pApp != nullptr && g_pApp->m_pNetworkManager != nullptr &&
           g_pApp->m_pNetworkManager->m_pClient != nullptr;
}

bool CAppWorldHost::IsNetworkHost()
{
    return g_pApp != nullptr && g_pApp->m_pNetworkManager != nullptr &&
           g_pApp->m_pNetworkManager->m_pServer != nullptr;
}

void CAppWorldHost::SendLoadScenery(uint32_t nFirstId)
{
    if (IsNetworkHost())
        g_pApp->m_pNetworkManager->m_pServer->SendLoadScenery(nFirstId);
}

void CAppWorldHost::ReleaseNetworkUnits()
{
    if (IsNetworkHost())
        g_pApp->m_pNetworkManager->m_pServer->ClearUnitLists();
}

bool CAppWorldHost::IsMenuStateCurrent()
{
    return g_pApp != nullptr && g_pApp->GetStateKind() == askMENU;
}

bool CAppWorldHost::HasCurrentArea()
{
    return CurrentArea() != nullptr;
}

void CAppWorldHost::MarkCurrentAreaVisited()
{
    if (CArea* pArea = CurrentArea())
        pArea->m_bVisited = true;
}

bool CAppWorldHost::GetAreaMarkers(SAreaMarkers& markers)
{
    const CArea* pArea = CurrentArea();
    if (pArea == nullptr)
        return false;
    for (int i = 0; i < 2; ++i)
    {
        markers.m_afTownPlace[i] = pArea->m_afTownPlace[i];
        markers.m_afSafePlace[i] = pArea->m_afSafePlace[i];
        markers.m_afStartPlace[i] = pArea->m_afStartPlace[i];
    }
    markers.m_fStartDirection = pArea->m_fStartDirection;
    markers.m_bStartOverTown = pArea->m_bStartOverTown;
    markers.m_aMonsterEntrances = pArea->m_aMonsterEntrances;
    markers.m_aPlayerEntrances = pArea->m_aPlayerEntrances;
    markers.m_aBoundary = pArea->m_aBoundary;
    return true;
}

CSoundEmitterRegistry* CAppWorldHost::CreateSoundEmitters()
{
    auto* pEmitters = new CSoundEmitterRegistry;
    const CLandscape* pLandscape =
        g_pApp != nullptr && g_pApp->m_pWorld != nullptr ? g_pApp->m_pWorld->m_pLandscape : nullptr;
    pEmitters->SetGridDepth(
        pLandscape != nullptr ? pLandscape->GetGridDepth(CSoundEmitterRegistry::FINEST_CELL) : -1);
    return pEmitters;
}

void CAppWorldHost::UpdateSoundEmitters(CSoundEmitterRegistry* pEmitters)
{
    pEmitters->Update();
}

int CAppWorldHost::GetSoundEmitterCount(CSoundEmitterRegistry* pEmitters)
{
    return pEmitters != nullptr ? pEmitters->GetEmitterCount() : 0;
}

void CAppWorldHost::DeleteSoundEmitters(CSoundEmitterRegistry* pEmitters)
{
    pEmitters->ResetLevel();
    delete pEmitters;
}

CAIRivalManager* CAppWorldHost::CreateAIRivalManager()
{
    auto* pManager = new CAIRivalManager;
    pManager->RegisterConsoleCommands();
    pManager->LoadAIMap();
    return pManager;
}

bool CAppWorldHost::SaveLoadSoundEmitters(CSoundEmitterRegistry* pEmitters, CBinaryFile& file, bool bSave)
{
    return pEmitters != nullptr && pEmitters->SaveLoad(file, bSave);
}

bool CAppWorldHost::SaveLoadAIRivalManager(CAIRivalManager* pManager, CBinaryFile& file, bool bSave)
{
    return pManager != nullptr && pManager->SaveLoad(file, bSave);
}

void CAppWorldHost::UpdateAIRivalManager(CAIRivalManager* pManager, float fGameDt)
{
    pManager->Update(fGameDt);
}

void CAppWorldHost::DeleteAIRivalManager(CAIRivalManager* pManager, bool bFinal)
{
    if (bFinal)
        pManager->Clear();
    else
        pManager->ResetCommands();
    delete pManager;
}

void CAppWorldHost::DrawDebugText(int nX, int nY, uint32_t dwColor, const char* pszText)
{
    if (D3DWrapper* pWrapper = Wrapper())
        pWrapper->DrawDebugText(nX, nY, dwColor, pszText);
}

void CAppWorldHost::BeginDebugDraw()
{
    if (D3DWrapper* pWrapper = Wrapper())
        pWrapper->BeginDebugDraw();
}

void CAppWorldHost::EndDebugDraw()
{
    if (D3DWrapper* pWrapper = Wrapper())
        pWrapper->EndDebugDraw();
}

void CAppWorldHost::DrawDebugLine(const CVector3& a, const CVector3& b, uint32_t dwColor)
{
    if (D3DWrapper* pWrapper = Wrapper())
        pWrapper->DrawDebugLine(a, b, dwColor);
}

void CAppWorldHost::DrawDebugQuad(const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& d,
                                  uint32_t dwColor)
{
    if (D3DWrapper* pWrapper = Wrapper())
        pWrapper->DrawDebugQuad(a, b, c, d, dwColor);
}

void CAppWorldHost::DrawDebugOrientedBox(const CVector3& vCentre, const CVector3& vAxisA,
                                         const CVector3& vAxisB, const CVector3& vExtents, uint32_t dwColor)
{
    if (D3DWrapper* pWrapper = Wrapper())
        pWrapper->DrawDebugOrientedBox(vCentre, vAxisA, vAxisB, vExtents.x, vExtents.y, vExtents.z, dwColor);
}

void CAppWorldHost::DrawDebugCircle(const CVector3& vCentre, float fRadius, uint32_t dwColor)
{
    if (D3DWrapper* pWrapper = Wrapper())
        pWrapper->DrawDebugCircle(vCentre, fRadius, dwColor);
}
