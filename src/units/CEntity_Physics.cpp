// A unit's vehicle physics: made for the "Car" type, stepped by the update, saved with the record.

#include "units/CEntity.h"

#include "core/CBinaryFile.h"
#include "units/CCarPhysics.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

void CEntity::CreatePhysics()
{
    DeletePhysics();
    m_pPhysics = new CCarPhysics;
    m_pPhysics->SetOwner(this);
}

void CEntity::DeletePhysics()
{
    if (m_pPhysics == nullptr)
        return;
    m_pPhysics->FreeReferences();
    delete m_pPhysics;
    m_pPhysics = nullptr;
}

bool CEntity::SaveLoadPhysics(CBinaryFile& file, bool bSave)
{
    if (!bSave)
        DeletePhysics();
    uint8_t bPresent = m_pPhysics != nullptr ? 1 : 0;
    if (!file.SaveLoadValue(bPresent, bSave) || bPresent > 1)
        return false;
    if (bPresent == 0)
        return true;
    if (!bSave)
        CreatePhysics();
    if (!m_pPhysics->SaveLoad(file, bSave))
        return false;
    // The last vehicle a saved game brings back is the one the player drives.
    CWorld* pWorld = g_pWorld;
    if (!bSave && pWorld != nullptr && m_dwId != 0)
        pWorld->SetTestCarId(m_dwId);
    return true;
}
