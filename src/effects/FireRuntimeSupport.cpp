#include "effects/FireRuntimeSupport.h"

#include "effects/CFire.h"
#include "effects/CFireSetting.h"
#include "effects/CTorch.h"
#include "things/WorldLinks.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

const CFireComponentSetting* FindComponentSetting(const CTorch* pTorch, int32_t nComponent, uint16_t nType)
{
    if (pTorch == nullptr || pTorch->m_pSetting == nullptr || nComponent < 0 ||
        nComponent >= pTorch->m_pSetting->GetComponentCount())
        return nullptr;
    const CFireComponentSetting* pSetting = pTorch->m_pSetting->GetComponent(nComponent);
    return pSetting != nullptr && pSetting->GetType() == nType ? pSetting : nullptr;
}

float GetEffectClock(const CTorch* pTorch)
{
    const SWorldClock clock = ReadWorldClock();
    const bool bRealTime =
        pTorch != nullptr && pTorch->m_pSetting != nullptr && pTorch->m_pSetting->m_bRealTime;
    return static_cast<float>(bRealTime ? clock.dAppTime : clock.dGameTime);
}

float GetEffectGameTime()
{
    return static_cast<float>(ReadWorldClock().dGameTime);
}

float GetEffectStrength(const CTorch* pTorch)
{
    return pTorch != nullptr && pTorch->m_pFire != nullptr ? pTorch->m_pFire->m_fStrength : 0.0f;
}

CLandscape* GetEffectLandscape()
{
    return g_pWorld != nullptr ? g_pWorld->m_pLandscape : nullptr;
}

CFireManager* GetEffectFireManager()
{
    return g_pWorld != nullptr ? g_pWorld->m_pFireManager : nullptr;
}
