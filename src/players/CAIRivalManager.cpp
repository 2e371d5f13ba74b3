#include "players/CAIRivalManager.h"

#include "core/GameSession.h"
#include "players/AIStatistics.h"
#include "players/CAIGeneral.h"
#include "players/LocalPlayerLink.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "world/CWorld.h"

#include <new>

namespace
{
// The nation of the entity's unit type; 0 when it has none.
int NationOf(const CEntity* pEntity)
{
    const SUnitDescription* pDescription = pEntity->GetDescription();
    return pDescription != nullptr ? pDescription->m_nNational : 0;
}

// A part hanging on another thing follows its carrier, unless it thinks for itself.
bool IsFreeOrThinking(const CEntity* pEntity)
{
    return pEntity->m_pParent == nullptr || pEntity->HasAI();
}

// The navigation code's way to a world's navigation manager, which this root owns.
CAIMap* GetRootAIMap(CWorld& world)
{
    return world.m_pAIRivalManager != nullptr ? &world.m_pAIRivalManager->GetAIMap() : nullptr;
}
} // namespace

int (*g_pfnGetSessionLocalPlayer)() = nullptr;

// The player at this machine commands through the input manager: a network client plays its
// own slot's player.
CAIRivalManager::CAIRivalManager()
    : m_pCommandInput(
          MakeLocalCommandInput(g_pfnGetSessionLocalPlayer != nullptr ? g_pfnGetSessionLocalPlayer() : 0)),
      m_pAIStatistics(new (std::nothrow) AIStatistics)
{
    g_pfnGetWorldAIMap = GetRootAIMap;
}

CAIRivalManager::~CAIRivalManager()
{
    DeleteHeroRespawns();
    delete m_pAIStatistics;
    // The owning array deletes the generals.
}

void CAIRivalManager::LoadAIMap()
{
    m_AIMap.Init();
}

void CAIRivalManager::ResetCommands()
{
    m_AIMap.Clear();
    if (m_pCommandInput != nullptr)
        m_pCommandInput->OnWorldReset();
}

void CAIRivalManager::Clear()
{
    m_vecPendingEntities.RemoveAll();
    if (m_pCommandInput != nullptr)
        m_pCommandInput->Clear();
    m_ReviewManager.Clear();
    for (CAIGeneral* pGeneral : m_vecGenerals)
        pGeneral->Clear();
}

CAIGeneral* CAIRivalManager::GetGeneral(int nPlayer)
{
    if (nPlayer == -1 || CEntity::IsNetClient())
        return nullptr;
    for (CAIGeneral* pGeneral : m_vecGenerals)
        if (pGeneral->GetPlayer() == nPlayer)
            return pGeneral;
    return nullptr;
}

CAIGeneral* CAIRivalManager::GetOrCreateGeneral(int nPlayer, int nNation)
{
    if (nPlayer == -1)
        return nullptr;
    for (CAIGeneral* pGeneral : m_vecGenerals)
        if (pGeneral->GetPlayer() == nPlayer)
            return pGeneral;
    auto* pGeneral = new CAIGeneral(nPlayer, nNation);
    if (m_vecGenerals.Add(pGeneral) < 0)
    {
        delete pGeneral;
        return nullptr;
    }
    if (IsHumanPlayer(nPlayer))
        pGeneral->SetAIOff(true);
    return pGeneral;
}

bool CAIRivalManager::IsHumanPlayer(int nPlayer) const
{
    if (nPlayer < 0)
        return false;
    // A host asks its session: a player is human when a slot holds it and the host did not fill
    // that slot with a computer player. Single play, and a client, know only the local player.
    if (IsSessionHost())
        return g_pGameSession->IsPlayedByPerson(nPlayer);
    return m_pCommandInput != nullptr && nPlayer == m_pCommandInput->GetLocalPlayer();
}

void CAIRivalManager::AddPendingEntity(CEntity* pEntity)
{
    if (pEntity == nullptr || CEntity::IsNetClient() || pEntity->m_nOwner == -1 || !IsFreeOrThinking(pEntity))
        return;
    m_vecPendingEntities.AddUnique(pEntity);
}

void CAIRivalManager::OnEntityOwnerChanged(CEntity* pEntity, int nOldPlayer)
{
    if (pEntity == nullptr || !IsFreeOrThinking(pEntity) || CEntity::IsNetClient())
        return;
    bool bPlaced = false;
    for (CAIGeneral* pGeneral : m_vecGenerals)
    {
        if (pGeneral->GetPlayer() == nOldPlayer)
            pGeneral->ForgetEntity(pEntity);
        if (pGeneral->GetPlayer() == pEntity->m_nOwner)
        {
            pGeneral->TakeEntity(pEntity);
            bPlaced = true;
        }
    }
    if (bPlaced || pEntity->m_nOwner == -1)
        return;
    if (CAIGeneral* pGeneral = GetOrCreateGeneral(pEntity->m_nOwner, NationOf(pEntity)))
        pGeneral->TakeEntity(pEntity);
}

void CAIRivalManager::DeleteHeroRespawns()
{
    for (SHeroRespawnInfo* pInfo : m_vecHeroRespawns)
        delete pInfo;
    m_vecHeroRespawns.RemoveAll();
}

void CAIRivalManager::ClearAlliancesAndRespawns()
{
    m_vecAlliances.RemoveAll();
    DeleteHeroRespawns();
}
