#include "app/UnitLifeLinks.h"

#include "app/CApp.h"
#include "app/CGameState.h"
#include "control/CAIInputManager.h"
#include "hud/CFlyingHits.h"
#include "hud/COverhead.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "script/CMissionScriptManager.h"
#include "units/CEntity.h"
#include "units/UnitLife.h"
#include "world/CWorld.h"

namespace
{
// The local player's command input hears of what the units do: births, idle workers, deaths, losses.
CAIInputManager* LocalCommandInput()
{
    return g_pApp != nullptr ? GetWorldInputManager() : nullptr;
}

class CAppUnitLifeHost final : public IUnitLifeHost
{
public:
    // The computer players' root is the one judge of who is human, so the units and the generals
    // agree (on a host that is the session's slots, not the local player alone).
    bool IsHumanPlayer(int nPlayer) override
    {
        const CWorld* pWorld = g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
        return pWorld != nullptr && pWorld->m_pAIRivalManager != nullptr &&
               pWorld->m_pAIRivalManager->IsHumanPlayer(nPlayer);
    }

    // The owner's general sends builders to a damaged building or wall piece of its own.
    void OnEntityDamaged(CEntity* pEntity) override
    {
        CWorld* pWorld = g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
        CAIRivalManager* pRivals = pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
        if (pRivals == nullptr || pEntity == nullptr)
            return;
        if (CAIGeneral* pGeneral = pRivals->GetGeneral(pEntity->m_nOwner))
            pGeneral->OnBuildingDamaged(pEntity);
    }

    float GetDifficultyFactor(int nFactor) override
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

    void RaiseNarratorEvent(int nCode, const CVector3& vPoint) override
    {
        if (CAIInputManager* pInput = LocalCommandInput())
            pInput->RaiseNarratorEvent(vPoint, nCode);
    }

    void RaiseMapEvent(CEntity* pEntity, int nCode) override
    {
        if (CAIInputManager* pInput = LocalCommandInput())
            pInput->RaiseMapEvent(pEntity, nCode);
    }

    void AddFlyingHit(int nDamage, int nExperience, CEntity* pEntity, uint32_t dwColour, bool bDead) override
    {
        if (g_pApp != nullptr && g_pApp->m_pOverhead != nullptr)
            g_pApp->m_pOverhead->GetFlyingHits()->AddHit(nDamage, nExperience, pEntity, dwColour, bDead);
    }

    void OnEntityKilled(CEntity* pEntity) override
    {
        if (g_pApp != nullptr && g_pApp->m_pMissionScriptManager != nullptr)
            g_pApp->m_pMissionScriptManager->OnEntityKilled(pEntity);
    }

    // A death may free a lair's place: the current area chooses again when it has no choice.
    void UpdateAreaProduction() override
    {
        if (g_pApp != nullptr && g_pApp->m_pGlobalWorld != nullptr &&
            g_pApp->m_pGlobalWorld->m_pCurrentArea != nullptr)
            g_pApp->m_pGlobalWorld->m_pCurrentArea->UpdateProduction();
    }
};

CAppUnitLifeHost g_AppUnitLifeHost;
} // namespace

void InstallUnitLifeLinks()
{
    if (g_pUnitLifeHost == nullptr)
        g_pUnitLifeHost = &g_AppUnitLifeHost;
}
