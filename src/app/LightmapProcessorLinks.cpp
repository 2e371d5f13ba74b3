// The lightmap processor's answers from the running application: the frame's clock, the world's
// switches and morph state, the camera and the terrain.

#include "app/EnvironmentLinks.h"

#include "app/CApp.h"
#include "app/CAppState.h"
#include "landscape/CLandscape.h"
#include "lightmaps/CLightmapProcessor.h"
#include "morphs/BitmapMorphManager.h"
#include "morphs/CHeightMorph.h"
#include "morphs/MorphManager.h"
#include "morphs/MorphScheduler.h"
#include "render/D3DWrapper.h"
#include "world/CWorld.h"

namespace
{

// Read afresh on each call, since the application and its world may come and go while the links
// stay installed.
CWorld* World()
{
    return g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
}

CLandscape* Landscape()
{
    CWorld* pWorld = World();
    return pWorld != nullptr ? pWorld->m_pLandscape : nullptr;
}

double TimeInFrame()
{
    return g_pApp != nullptr ? g_pApp->GetTimeSinceFrameStart() : 0.0;
}

double AppTime()
{
    return g_pApp != nullptr ? g_pApp->m_dTime : 0.0;
}

// Goes through the morphs' clock link and not to g_pApp directly, so a clock that a test has put
// there drives the lightmap answers too.
double GameTime()
{
    return g_pfnMorphClock != nullptr ? g_pfnMorphClock() : 0.0;
}

// Processing is held when the world has switched it off, while the morph manager lists at least
// one morph, or while the scheduler is busy at the current game time. A missing world or landscape
// does not hold it.
bool IsHeld()
{
    const CWorld* pWorld = World();
    if (pWorld != nullptr && !pWorld->m_bLightmapProcessing)
        return true;
    const CLandscape* pLandscape = Landscape();
    if (pLandscape == nullptr)
        return false;
    if (pLandscape->m_pMorphManager != nullptr && pLandscape->m_pMorphManager->GetFirst() != nullptr)
        return true;
    return pLandscape->m_pMorphScheduler != nullptr && pLandscape->m_pMorphScheduler->IsBusy(GameTime());
}

void GetCamera(float& fX, float& fY)
{
    // Without an application or a wrapper the camera counts as standing at the origin, so both
    // outputs are always set.
    const D3DWrapper* pWrapper = g_pApp != nullptr ? g_pApp->m_pD3DWrapper : nullptr;
    fX = pWrapper != nullptr ? pWrapper->m_vCameraPos.x : 0.0f;
    fY = pWrapper != nullptr ? pWrapper->m_vCameraPos.y : 0.0f;
}

void GetHeightRange(float fX0, float fY0, float fX1, float fY1, float& fMin, float& fMax)
{
    // Set first, so that without a landscape the caller gets the range 0 to 0 and not unset
    // values.
    fMin = fMax = 0.0f;
    if (const CLandscape* pLandscape = Landscape())
        pLandscape->GetHeightRange(CVector3(fX0, fY0, 0.0f), CVector3(fX1, fY1, 0.0f), true, fMin, fMax);
}

// False when there is no landscape or bitmap morph manager to take the piece; otherwise the answer
// is AddRelitPiece's own.
bool AddLightMorph(int nStage, const SIntRect& r, double dEndTime, const uint32_t* pPixels, int32_t nPitch)
{
    CLandscape* pLandscape = Landscape();
    BitmapMorphManager* pMorphs = pLandscape != nullptr ? pLandscape->m_pBitmapMorphManager : nullptr;
    return pMorphs != nullptr && pMorphs->AddRelitPiece(nStage, r, dEndTime, pPixels, nPitch);
}

void GetDisplaySwitches(bool& bStatistics, int32_t& nDrawTree)
{
    const CWorld* pWorld = World();
    bStatistics = pWorld != nullptr && pWorld->m_bMorphStatistics;
    // Without a world the tree number is -1, and the statistics switch is off.
    nDrawTree = pWorld != nullptr ? pWorld->m_nDrawDirtyLightmap : -1;
}

} // namespace

SLightmapProcessorLinks MakeAppLightmapProcessorLinks()
{
    // InstallEnvironmentLinks copies these links one by one, so a link added here takes effect
    // only when it is added there as well.
    SLightmapProcessorLinks links;
    links.pfnGetTimeInFrame = TimeInFrame;
    links.pfnGetAppTime = AppTime;
    links.pfnGetGameTime = GameTime;
    links.pfnIsHeld = IsHeld;
    links.pfnGetCamera = GetCamera;
    links.pfnAddLightMorph = AddLightMorph;
    links.pfnGetHeightRange = GetHeightRange;
    links.pfnGetDisplaySwitches = GetDisplaySwitches;
    return links;
}
