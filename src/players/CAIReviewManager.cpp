#include "players/CAIReviewManager.h"

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"
#include "world/CThingRegistry.h"

void CAIReviewManager::AddEntity(CEntity* pEntity)
{
    if (pEntity != nullptr && pEntity->HasAI() && pEntity->m_dwId != 0 &&
        m_Members.insert(pEntity->m_dwId).second)
        m_aWatched.push_back(pEntity->m_dwId);
}

void CAIReviewManager::Update(float)
{
    const CThingRegistry* pRegistry = g_pApp != nullptr ? g_pApp->m_pThingRegistry : nullptr;
    size_t nKept = 0;
    for (uint32_t dwId : m_aWatched)
    {
        const CEntity* pEntity =
            pRegistry != nullptr ? dynamic_cast<const CEntity*>(pRegistry->FindEntity(dwId)) : nullptr;
        if (pEntity == nullptr || pEntity->IsRemoved() || EntityRefs::IsDeadOrDying(pEntity))
            m_Members.erase(dwId);
        else
            m_aWatched[nKept++] = dwId;
    }
    m_aWatched.resize(nKept);
}

void CAIReviewManager::Clear()
{
    m_aWatched.clear();
    m_Members.clear();
}

bool CAIReviewManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("CAIReviewManager", bSave) && file.SaveLoadMarker("CAIReviewManager", bSave);
}
