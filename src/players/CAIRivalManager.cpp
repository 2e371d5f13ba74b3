#include "players/CAIRivalManager.h"

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "players/CAIGeneral.h"
#include "units/AIDebugSwitches.h"
#include "units/CEntity.h"

#include <algorithm>

CAIRivalManager::CAIRivalManager() {}

CAIRivalManager::~CAIRivalManager()
{
    for (CAIGeneral* pGeneral : m_apGenerals)
        delete pGeneral;
}

void CAIRivalManager::RegisterConsoleCommands()
{
    m_AIMap.RegisterConsoleCommands();
    if (g_pApp != nullptr)
        AIDebugSwitches::RegisterConsoleEntries(g_pApp->m_pConsole, &g_pApp->m_Settings);
}

void CAIRivalManager::LoadAIMap()
{
    m_AIMap.Init();
}

void CAIRivalManager::Update(float)
{
    m_AIMap.DrawDebugInfo();
}

void CAIRivalManager::ResetCommands()
{
    m_AIMap.Clear();
}

void CAIRivalManager::Clear()
{
    m_AIMap.Clear();
}

CAIGeneral* CAIRivalManager::GetGeneral(int nPlayer)
{
    if (nPlayer < 0 || nPlayer >= MAX_PLAYERS)
        return nullptr;
    if (m_apGenerals[nPlayer] == nullptr)
        m_apGenerals[nPlayer] = new CAIGeneral(nPlayer);
    return m_apGenerals[nPlayer];
}

bool CAIRivalManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("CAIRivalManagerStart", bSave) &&
           file.SaveLoadMarker("CAIRivalManagerEnd", bSave);
}

void CAIRivalManager::AddPendingEntity(CEntity* pEntity)
{
    if (pEntity == nullptr || pEntity->m_dwId == 0 ||
        std::find(m_aPendingIds.begin(), m_aPendingIds.end(), pEntity->m_dwId) != m_aPendingIds.end())
        return;
    m_aPendingIds.push_back(pEntity->m_dwId);
}

void CAIRivalManager::OnEntityOwnerChanged(CEntity* pEntity, int)
{
    if (pEntity != nullptr)
        ++m_nOwnerChanges;
}
