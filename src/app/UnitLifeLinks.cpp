#include "app/UnitLifeLinks.h"

#include "app/CApp.h"
#include "app/CGameState.h"
#include "control/CAIInputManager.h"
#include "hud/CFlyingHits.h"
#include "hud/COverhead.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "units/CEntity.h"
#include "units/UnitLife.h"
#include "world/CWorld.h"

namespace
{
float GetDifficultyFactor(int nFactor)
{
    const CGameState* pState = g_pApp != nullptr ? g_pApp->GetGameState() : nullptr;
    if (pState == nullptr)
        return 1.0f;
    switch (nFactor)
    {
    case UnitLife::dfFRIENDLY_DAMAGE:
        return pState->GetDifficultyFactorA();
    case UnitLife::dfHOSTILE_DAMAGE:
        return pState->GetDifficultyFactorB();
    default:
        return pState->GetDifficultyFactorC();
    }
}

void AddFlyingHit(int nDamage, int nExperience, CEntity* pEntity, uint32_t dwColour, bool bDead)
{
    if (g_pApp != nullptr && g_pApp->m_pOverhead != nullptr)
        g_pApp->m_pOverhead->GetFlyingHits()->AddHit(nDamage, nExperience, pEntity, dwColour, bDead);
}

// The computer players' root is the one judge of who is human, so the units and the generals agree
// (on a host that is the session's slots, not the local player alone).
bool IsHumanPlayer(int nPlayer)
{
    const CWorld* pWorld = g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
    return pWorld != nullptr && pWorld->m_pAIRivalManager != nullptr &&
           pWorld->m_pAIRivalManager->IsHumanPlayer(nPlayer);
}

// The owner's general sends builders to a damaged building or wall piece of its own.
void OnEntityDamaged(CEntity* pEntity)
{
    CWorld* pWorld = g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
    CAIRivalManager* pRivals = pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
    if (pRivals == nullptr || pEntity == nullptr)
        return;
    if (CAIGeneral* pGeneral = pRivals->GetGeneral(pEntity->m_nOwner))
        pGeneral->OnBuildingDamaged(pEntity);
}

// The local player's command input hears of what the units do: births, idle workers, deaths, losses.
CAIInputManager* LocalCommandInput()
{
    return g_pApp != nullptr ? GetWorldInputManager() : nullptr;
}

void RaiseMapEvent(CEntity* pEntity, int nCode)
{
    if (CAIInputManager* pInput = LocalCommandInput())
        pInput->RaiseMapEvent(pEntity, nCode);
}

void RaiseNarratorEvent(int nCode, const CVector3& vPoint)
{
    if (CAIInputManager* pInput = LocalCommandInput())
        pInput->RaiseNarratorEvent(vPoint, nCode);
}

} // namespace

void InstallUnitLifeLinks()
{
    SUnitLifeLinks& links = g_UnitLifeLinks;
    if (links.pfnIsHumanPlayer == nullptr)
        links.pfnIsHumanPlayer = IsHumanPlayer;
    if (links.pfnGetDifficultyFactor == nullptr)
        links.pfnGetDifficultyFactor = GetDifficultyFactor;
    if (links.pfnAddFlyingHit == nullptr)
        links.pfnAddFlyingHit = AddFlyingHit;
    if (links.pfnOnEntityDamaged == nullptr)
        links.pfnOnEntityDamaged = OnEntityDamaged;
    if (links.pfnRaiseMapEvent == nullptr)
        links.pfnRaiseMapEvent = RaiseMapEvent;
    if (links.pfnRaiseNarratorEvent == nullptr)
        links.pfnRaiseNarratorEvent = RaiseNarratorEvent;
}
