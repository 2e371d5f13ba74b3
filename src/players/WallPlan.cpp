#include "players/WallPlan.h"

#include "core/CBinaryFile.h"
#include "players/WallGrid.h"
#include "units/CEntity.h"

#include <algorithm>

namespace
{
// The least a saved element and a saved side take: markers, points, flags, the piece reference and
// an empty list.
constexpr int ELEMENT_MIN_BYTES = 50;

int32_t SavedCapacity(size_t nCount)
{
    const int32_t n = static_cast<int32_t>(nCount);
    return (n + WallPlan::LIST_GROW_STEP - 1) / WallPlan::LIST_GROW_STEP * WallPlan::LIST_GROW_STEP;
}

// The list form shared by the element lists and the id lists: marker, capacity, grow step, count, a
// storage word that is only a presence flag, the capacity's records, marker. Records past the count
// are written blank and read into a scratch record. A load checks every count before it reserves.
template <class T, class FnRecord>
bool SaveLoadList(CBinaryFile& file, bool bSave, std::vector<T>& aItems, int nMinBytes, FnRecord fnRecord)
{
    if (!file.SaveLoadMarker("SaveLoad", bSave))
        return false;
    int32_t nCapacity = SavedCapacity(aItems.size());
    int32_t nGrow = WallPlan::LIST_GROW_STEP;
    int32_t nCount = static_cast<int32_t>(aItems.size());
    int32_t nStorage = nCapacity > 0 ? 1 : 0;
    if (!file.SaveLoadInt(nCapacity, bSave) || !file.SaveLoadInt(nGrow, bSave) ||
        !file.SaveLoadInt(nCount, bSave) || !file.SaveLoadInt(nStorage, bSave))
        return false;
    if (!bSave)
    {
        aItems.clear();
        if (nCapacity < 0 || nCapacity > WallPlan::MAX_SAVED_COUNT || nCount < 0 || nCount > nCapacity)
            return false;
        if (nStorage == 0)
            nCapacity = 0;
        if (nCount > nCapacity || !EntityRefs::IsCountPossible(nCapacity, file, nMinBytes))
            return false;
        aItems.resize(static_cast<size_t>(nCount));
    }
    for (int32_t i = 0; i < (nStorage != 0 ? nCapacity : 0); ++i)
    {
        T blank{};
        T& item = i < nCount ? aItems[static_cast<size_t>(i)] : blank;
        if (!fnRecord(item))
            return false;
    }
    return file.SaveLoadMarker("SaveLoad", bSave);
}

bool SaveLoadPoint(CBinaryFile& file, bool bSave, SPoint2D& pt)
{
    return file.SaveLoadValue(pt.x, bSave) && file.SaveLoadValue(pt.y, bSave);
}
} // namespace

bool SWallElementInfo::IsFinished() const
{
    if (pPiece)
        return (pPiece->m_dwEntityFlags & efBUILT) != 0;
    return bWall == 0;
}

bool SWallElementInfo::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("SWallElementInfo", bSave) && SaveLoadPoint(file, bSave, ptStart) &&
           SaveLoadPoint(file, bSave, ptEnd) && file.SaveLoadValue(bWall, bSave) &&
           file.SaveLoadValue(bGate, bSave) && EntityRefs::SaveLoad(pPiece, file, bSave) &&
           SaveLoadList(file, bSave, aNodes, 4, [&](int32_t& nId) { return file.SaveLoadInt(nId, bSave); }) &&
           file.SaveLoadMarker("SWallElementInfo", bSave);
}

bool SFortressSide::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("SFortressSide", bSave) && SaveLoadPoint(file, bSave, ptStart) &&
           SaveLoadPoint(file, bSave, ptEnd) &&
           SaveLoadList(file, bSave, aElements, ELEMENT_MIN_BYTES,
                        [&](SWallElementInfo& element) { return element.SaveLoad(file, bSave); }) &&
           file.SaveLoadMarker("SFortressSide", bSave);
}

namespace WallPlan
{
SWallElementInfo* AddWallElement(std::vector<SWallElementInfo>& aElements, int32_t nNodeX, int32_t nNodeY,
                                 int32_t nDirX, int32_t nDirY, bool bWall)
{
    const SPoint2D ptStart{float(nNodeX) * WALL_GRID_STEP, float(nNodeY) * WALL_GRID_STEP};
    const SPoint2D ptEnd{float(nNodeX + nDirX) * WALL_GRID_STEP, float(nNodeY + nDirY) * WALL_GRID_STEP};
    if (!aElements.empty())
    {
        SWallElementInfo& last = aElements.back();
        const SPoint2D a = last.ptStart - ptStart;
        const SPoint2D b = last.ptEnd - ptEnd;
        if (a.x * a.x + a.y * a.y < 1.0f && b.x * b.x + b.y * b.y < 1.0f)
        {
            if (last.bWall != 0)
                return nullptr;
            // One element a section: a gap found again keeps collecting its blockers.
            if (!bWall)
                return &last;
            last.bWall = 1;
            last.aNodes.clear();
            return &last;
        }
    }
    SWallElementInfo& element = aElements.emplace_back();
    element.ptStart = ptStart;
    element.ptEnd = ptEnd;
    element.bWall = bWall ? 1 : 0;
    return &element;
}
} // namespace WallPlan
