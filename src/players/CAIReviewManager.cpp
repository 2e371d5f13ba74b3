#include "players/CAIReviewManager.h"

#include "core/CBinaryFile.h"
#include "units/CEntity.h"

void CAIReviewManager::AddEntity(CEntity* pEntity)
{
    if (pEntity != nullptr && pEntity->HasAI())
        m_vecWatched.AddUnique(pEntity);
}

void CAIReviewManager::Update(float)
{
    m_vecWatched.PurgeDead(true);
}

bool CAIReviewManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("CAIReviewManager", bSave) && file.SaveLoadMarker("CAIReviewManager", bSave);
}
