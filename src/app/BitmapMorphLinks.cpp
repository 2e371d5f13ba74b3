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
class CAppBitmapMorphHost final : public IBitmapMorphHost
{
public:
    void InvalidateSpots(const CVector3& vMin, const CVector3& vMax) override
    {
        CWorld* pWorld = g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
        if (pWorld != nullptr && pWorld->m_pLightManager != nullptr)
            pWorld->m_pLightManager->InvalidateSpotsInRect(vMin, vMax);
    }

    double GetGameSpeed() override
    {
        const CAppState* pState = g_pApp != nullptr ? g_pApp->GetState() : nullptr;
        return pState != nullptr ? pState->m_dGameSpeed : 1.0;
    }
};

CAppBitmapMorphHost g_AppBitmapMorphHost;
} // namespace

IBitmapMorphHost& AppBitmapMorphHost()
{
    return g_AppBitmapMorphHost;
}
