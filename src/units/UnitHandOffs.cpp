#include "units/UnitHandOffs.h"

#include "effects/CGrimReaper.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

void ReturnResourcesFromBuilding(CEntity* pBuilding, int nPlayer)
{
    CWorld* pWorld = g_pWorld;
    if (pWorld != nullptr && pBuilding != nullptr && nPlayer >= 0)
        pWorld->GetHost()->ReturnResourcesFromBuilding(pWorld->m_pAIRivalManager, nPlayer, pBuilding);
}

void HandToDeathEffects(CEntity* pUnit, bool bDemolished)
{
    // The keeper of the dead takes the unit away in its time; without one it goes at once.
    if (pUnit == nullptr || pUnit->IsRemoved())
        return;
    CWorld* pWorld = g_pWorld;
    if (pWorld != nullptr && pWorld->m_pGrimReaper != nullptr)
        pWorld->m_pGrimReaper->Add(pUnit, bDemolished);
    else
        pUnit->Destroy();
}
