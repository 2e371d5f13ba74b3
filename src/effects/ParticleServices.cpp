#include "effects/ParticleServices.h"

#include "core/AppHost.h"
#include "core/CoreServices.h"
#include "effects/CFire.h"
#include "effects/CParticleSystemSetting.h"
#include "effects/CTorch.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>

namespace ParticleServices
{
const CParticleSystemSetting* CurrentSystem()
{
    const CFireComponentSetting* pComponent = g_pCurrentFireComponent;
    return pComponent != nullptr && pComponent->GetType() == fctSYSTEM
               ? static_cast<const CParticleSystemSetting*>(pComponent)
               : nullptr;
}

float Strength(const CTorch* pTorch)
{
    return pTorch != nullptr && pTorch->m_pFire != nullptr ? pTorch->m_pFire->m_fStrength : 0.0f;
}

CFireManager* FireManager()
{
    return g_pWorld != nullptr ? g_pWorld->m_pFireManager : nullptr;
}

bool IsInGameState()
{
    return ::IsInGameState();
}

float RealFrameTime()
{
    return static_cast<float>(g_AppClock.dFrameTime);
}

CVector3 Wind()
{
    return g_pWorld != nullptr ? g_pWorld->m_vWind : CVector3();
}

float SurfaceHeightAt(const CVector3& vPoint)
{
    return g_pWorld != nullptr ? g_pWorld->SurfaceHeightAt(vPoint) : -1e30f;
}
} // namespace ParticleServices
