#pragma once

// The saved forms of the unit AI's plain arrays and entity lists, bounded and all-or-nothing: a
// saved game is outside data, so a failed load leaves the list empty rather than holding whatever
// was read before the failure.

#include "core/CBinaryFile.h"
#include "core/CDynArray.h"
#include "units/CEntityVector.h"

#include <cstdint>

namespace SavedArrays
{
// The largest array, list or queue a saved unit AI may carry.
constexpr int32_t MAX_SAVED_COUNT = 100000;

// The array's section form (a point list of capacity 10 with 3 points writes 200 bytes of records).
template <typename T>
bool SaveLoad(CDynArray<T>& aItems, CBinaryFile& file, bool bSave)
{
    if (bSave)
        return aItems.SaveLoad(file, true);
    aItems.DeleteAll();
    if (!aItems.SaveLoad(file, false))
        return false;
    if (aItems.GetCapacity() > MAX_SAVED_COUNT)
    {
        aItems.DeleteAll();
        return false;
    }
    return true;
}

// An entity list's own form; a failed load lets every entity it read go.
inline bool SaveLoad(CEntityVector& aEntities, CBinaryFile& file, bool bSave)
{
    if (!bSave)
        aEntities.RemoveAll();
    if (aEntities.SaveLoad(file, bSave))
        return true;
    if (!bSave)
        aEntities.RemoveAll();
    return false;
}
} // namespace SavedArrays
