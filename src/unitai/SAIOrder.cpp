/*
 * Releases one order's possessions, moves the record through a save file and keeps an angle in its
 * integer value.
 */
#include "unitai/SAIOrder.h"

#include "core/CBinaryFile.h"
#include "unitai/SavedArrays.h"
#include "units/CEntityPtr.h"

#include <cstring>

void SAIOrder::Release()
{
    ReleaseRef(m_pEntity);
    // Cleared pointers let a second Release find nothing to delete.
    m_pEntity = nullptr;
    delete m_pPatrolPoints;
    m_pPatrolPoints = nullptr;
}

bool SAIOrder::SaveLoad(CBinaryFile& file, bool bSave)
{
    // The order of these calls is the file layout for both directions.
    if (!file.SaveLoadInt(m_tub, bSave) || !file.SaveLoadValue(m_Target, bSave) ||
        !file.SaveLoadInt(m_nValue, bSave) || !EntityRefs::SaveLoad(m_pEntity, file, bSave) ||
        !file.SaveLoadInt(m_nExtra, bSave))
        return false;
    int32_t nHasList = m_pPatrolPoints != nullptr ? 1 : 0;
    if (!file.SaveLoadInt(nHasList, bSave))
        return false;
    if (bSave)
        return nHasList == 0 || SavedArrays::SaveLoad(*m_pPatrolPoints, file, true);
    // Any other word means damaged data, so no list is read.
    if (nHasList != 0 && nHasList != 1)
        return false;
    if (nHasList == 0)
        return true;
    m_pPatrolPoints = new CDynArray<SNavPoint>(1);
    return SavedArrays::SaveLoad(*m_pPatrolPoints, file, false);
}

float GetOrderAngle(const SAIOrder& order)
{
    float fDegrees = 0.0f;
    // Copies the bits; a cast would cut 22.5 down to 22.
    std::memcpy(&fDegrees, &order.m_nValue, sizeof(fDegrees));
    return fDegrees;
}

void SetOrderAngle(SAIOrder& order, float fDegrees)
{
    std::memcpy(&order.m_nValue, &fDegrees, sizeof(fDegrees));
}
