// The colour and light morphs' answers from the running application: the world's light spots and
// the game's speed.

#include "app/EnvironmentLinks.h"

#include "app/CApp.h"
#include "app/CAppState.h"
#include "core/CVector3.h"
#include "lights/CLightManager.h"
#include "morphs/BitmapMorphManager.h"
#include "world/CWorld.h"

namespace
{
void InvalidateSpots(const CVector3& vMin, const CVector3& vMax)
{
    CWorld* pWorld = g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
    if (pWorld != nullptr && pWorld->m_pLightManager != nullptr)
        pWorld->m_pLightManager->InvalidateSpotsInRect(vMin, vMax);
}

double GameSpeed()
{
    const CAppState* pState = g_pApp != nullptr ? g_pApp->GetState() : nullptr;
    return pState != nullptr ? pState->m_dGameSpeed : 1.0;
}
} // namespace

SBitmapMorphLinks MakeAppBitmapMorphLinks()
{
    SBitmapMorphLinks links;
    links.pfnInvalidateSpots = InvalidateSpots;
    links.pfnGetGameSpeed = GameSpeed;
    return links;
}
