#include "units/UnitHandOffs.h"

#include "app/CApp.h"
#include "effects/CGrimReaper.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <cmath>

void ReturnResourcesFromBuilding(CEntity* pBuilding, int nPlayer)
{
    CWorld* pWorld = g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
    const SUnitDescription* pDescription = pBuilding != nullptr ? pBuilding->GetDescription() : nullptr;
    if (pWorld == nullptr || pDescription == nullptr || nPlayer < 0)
        return;
    float fFactor = 1.0f;
    if ((pBuilding->m_dwEntityFlags & efHIDDEN) == 0)
    {
        const float fMax = pBuilding->GetMaxHP();
        fFactor = fMax > 0.0f ? 0.5f * std::fmax(0.0f, std::fmin(1.0f, pBuilding->GetHP() / fMax)) : 0.0f;
    }
    const SRequirements& cost = pDescription->m_Requirements;
    const int anAmounts[] = {cost.m_nWood, cost.m_nStone, cost.m_nIron};
    const int anKinds[] = {rtWOOD, rtSTONE, rtIRON};
    for (int i = 0; i < 3; ++i)
    {
        const int nAmount = static_cast<int>(std::trunc(float(anAmounts[i]) * fFactor));
        if (nAmount > 0)
            pWorld->GetHost()->AddResource(pWorld->m_pAIRivalManager, nPlayer, anKinds[i], nAmount, false);
    }
}

void HandToDeathEffects(CEntity* pUnit, bool bDemolished)
{
    // The keeper of the dead takes the unit away in its time; without one it goes at once.
    if (pUnit == nullptr || pUnit->IsRemoved())
        return;
    CWorld* pWorld = g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
    if (pWorld != nullptr && pWorld->m_pGrimReaper != nullptr)
        pWorld->m_pGrimReaper->Add(pUnit, bDemolished);
    else
        pUnit->Destroy();
}
