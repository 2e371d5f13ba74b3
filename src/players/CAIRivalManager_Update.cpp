/*
 * Runs the rivals' share of a world tick. Hero respawns and the pending entities come first, so an
 * entity handed to its general in this tick is there before that general's strategic turn. The
 * timers all run on the game step, and a step of zero holds back both the line-of-sight cache and
 * the strategic turn. The unit counts and statistics are drawn at the end, after the generals have
 * acted.
 */
#include "core/CMatrix3.h"
#include "core/Random.h"
#include "landscape/CLandscape.h"
#include "players/AIDebugText.h"
#include "players/AIStatistics.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/CSoul.h"
#include "units/EntitySpawn.h"
#include "units/LifeChanges.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cstdio>

namespace
{
constexpr float TWO_PI = 6.2831853f;
constexpr uint32_t UNITS_COUNT_COLOUR = 0xFFFF0000;

// A hero back at its general's town, with what it had earned; null when it cannot be placed.
CEntity* RespawnHero(const SHeroRespawnInfo& info, const SPoint2D& ptTown)
{
    CWorld* pWorld = g_pWorld;
    if (pWorld == nullptr || pWorld->m_pLandscape == nullptr || g_GameTables.m_pThingRegistry == nullptr)
        return nullptr;
    CVector3 vPlace(ptTown.x, ptTown.y, 0.0f);
    vPlace.z = pWorld->m_pLandscape->GetHeight(vPlace);
    CMatrix3 mOrientation;
    // A random turn about the vertical: a value of 8192 gives 8192 / 32768, a quarter of TWO_PI.
    mOrientation.SetRotationZ(float(NextRandom()) / 32768.0f * TWO_PI);
    CEntity* pHero = SpawnEntity(info.m_nUnitType, g_GameTables.m_pThingRegistry->NewId(), vPlace,
                                 mOrientation, info.m_nPlayer, false, false, false, false, false, false);
    if (pHero == nullptr)
        return nullptr;
    if (pHero->m_pSoul != nullptr)
    {
        // The recorded hit points become both the maximum and the current value, so the hero
        // returns at full health whatever the spawn gave it.
        pHero->m_pSoul->m_fMaxHP = float(info.m_nHitPoints);
        pHero->m_pSoul->m_fHP = float(info.m_nHitPoints);
        LifeChanges::Note();
    }
    if (CAICinematic* pAI = pHero->GetAI())
        pAI->SetExperienceAndLevel(info.m_nExperience, info.m_nLevel);
    pHero->ShowUIEffect(1);
    return pHero;
}
} // namespace

void CAIRivalManager::Update(float fGameDt)
{
    UpdateHeroRespawns(fGameDt);
    UpdatePendingEntities();
    m_AIMap.DrawDebugInfo();
    m_ReviewManager.Update(fGameDt);
    if (fGameDt > 0.0f)
        m_LineOfSightCache.Tick(fGameDt);

    m_fStrategicTimer -= fGameDt;
    // No carry: a long frame does not bring the next strategic second closer. A paused world
    // (dt 0) never fires, however long the timer has been due.
    if (fGameDt > 0.0f && m_fStrategicTimer < 0.0f)
    {
        // With 0.01 left, a step of 0.05 takes the timer to -0.04, and it restarts at the whole
        // period, not at 0.04 less.
        m_fStrategicTimer = STRATEGIC_PERIOD;
        for (CAIGeneral* pGeneral : m_vecGenerals)
            pGeneral->StrategicUpdate();
    }
    DrawDebugInfo();
    if (m_pAIStatistics != nullptr)
        m_pAIStatistics->Draw(30, 150);
}

void CAIRivalManager::UpdateHeroRespawns(float fGameDt)
{
    // The index moves on only past a record that stays, because a removal changes what stands at
    // i.
    for (int i = 0; i < m_vecHeroRespawns.GetSize();)
    {
        SHeroRespawnInfo* pInfo = m_vecHeroRespawns[i];
        pInfo->m_dTimeLeft -= fGameDt;
        // Exactly 0 waits one more tick.
        if (!(pInfo->m_dTimeLeft < 0.0))
        {
            ++i;
            continue;
        }
        // A net client runs the timer down and drops the record too, but spawns no hero itself.
        if (!CEntity::IsNetClient())
        {
            SPoint2D ptTown{0.0f, 0.0f};
            const CAIGeneral* pGeneral = GetGeneral(pInfo->m_nPlayer);
            if (pGeneral != nullptr && pGeneral->GetTownPosition(ptTown))
                RespawnHero(*pInfo, ptTown);
        }
        // The record goes whether or not a hero appeared: a player without a general or a town
        // loses this respawn.
        m_vecHeroRespawns.RemoveAt(i);
        delete pInfo;
    }
}

void CAIRivalManager::UpdatePendingEntities()
{
    // The dead go first, since the loop below uses each entry without a null check.
    m_vecPendingEntities.PurgeDead(true);
    for (int i = 0; i < m_vecPendingEntities.GetSize(); ++i)
    {
        CEntity* pEntity = m_vecPendingEntities.GetAt(i);
        if (pEntity->m_nOwner == -1 || (pEntity->m_dwEntityFlags & efPREVIEW) != 0 ||
            (pEntity->m_pParent != nullptr && !pEntity->HasAI()))
            continue;
        const SUnitDescription* pDescription = pEntity->GetDescription();
        // An owner's first entity also brings its general into being, with the nation taken from
        // that entity's description, or 0 without one.
        if (CAIGeneral* pGeneral = GetOrCreateGeneral(
                pEntity->m_nOwner, pDescription != nullptr ? pDescription->m_nNational : 0))
            pGeneral->TakeEntity(pEntity);
    }
    // The skipped entities leave the list as well; they are not tried again unless something adds
    // them anew.
    m_vecPendingEntities.RemoveAll();
}

void CAIRivalManager::DrawDebugInfo()
{
    if (!IsUnitsCountShown())
        return;
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper == nullptr)
        return;
    char szText[64];
    std::snprintf(szText, sizeof(szText), "All AI Units: %d; ", m_ReviewManager.GetWatchedCount());
    const int nGenerals = m_vecGenerals.GetSize();
    // A window width of 0 or of 65536 and more falls back to 1024 for the column layout.
    const int nWidth = pWrapper->m_nWidth > 0 && pWrapper->m_nWidth < 65536 ? int(pWrapper->m_nWidth) : 1024;
    AIDebugText::Draw(*pWrapper, AIDebugText::GetColumnX(0, nGenerals, nWidth), 170, UNITS_COUNT_COLOUR,
                      szText);
    // A general's block is taller than half a window: the generals stand side by side.
    for (int i = 0; i < nGenerals; ++i)
        m_vecGenerals[i]->DrawDebugInfo(AIDebugText::GetColumnX(i, nGenerals, nWidth), 200);
}
