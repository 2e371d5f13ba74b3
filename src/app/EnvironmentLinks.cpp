/*
 * Connects the terrain layers' links to the running application, replacing only those still unset.
 * The game clock and shadow ground answers look up g_pApp on each call, so installing needs no
 * live application; until one exists they give 0.0 and null. The lightmap processor's answers are
 * built elsewhere as a whole struct and copied here link by link.
 */
#include "app/EnvironmentLinks.h"

#include "app/CApp.h"
#include "app/CAppState.h"
#include "landscape/CLandscape.h"
#include "lightmaps/CLightmapProcessor.h"
#include "morphs/BitmapMorphManager.h"
#include "morphs/CHeightMorph.h"
#include "render/CModelManager.h"
#include "world/CWorld.h"

namespace
{
double AppGameTime()
{
    const CAppState* pState = g_pApp != nullptr ? g_pApp->GetState() : nullptr;
    return pState != nullptr ? pState->GetGameTime() : 0.0;
}

CShadowGround* WorldGround()
{
    CWorld* pWorld = g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
    return pWorld != nullptr ? pWorld->m_pLandscape : nullptr;
}

// Both arguments deduce T, so an answer must have exactly the link's pointer type.
template <typename T>
void FillEmpty(T& link, T answer)
{
    if (link == nullptr)
        link = answer;
}
} // namespace

void InstallEnvironmentLinks()
{
    const SLightmapProcessorLinks processor = MakeAppLightmapProcessorLinks();
    SLightmapProcessorLinks& links = g_LightmapProcessorLinks;
    FillEmpty(links.pfnGetTimeInFrame, processor.pfnGetTimeInFrame);
    FillEmpty(links.pfnGetAppTime, processor.pfnGetAppTime);
    FillEmpty(links.pfnGetGameTime, processor.pfnGetGameTime);
    FillEmpty(links.pfnIsHeld, processor.pfnIsHeld);
    FillEmpty(links.pfnGetCamera, processor.pfnGetCamera);
    FillEmpty(links.pfnAddLightMorph, processor.pfnAddLightMorph);
    FillEmpty(links.pfnGetHeightRange, processor.pfnGetHeightRange);
    FillEmpty(links.pfnGetDisplaySwitches, processor.pfnGetDisplaySwitches);

    if (g_pBitmapMorphHost == nullptr)
        g_pBitmapMorphHost = &AppBitmapMorphHost();

    // This link's unset value is the function MorphClockAbsent, not null, so FillEmpty would leave
    // it alone.
    if (g_pfnMorphClock == MorphClockAbsent)
        g_pfnMorphClock = AppGameTime;
    FillEmpty(g_pfnGetShadowGround, WorldGround);
}
