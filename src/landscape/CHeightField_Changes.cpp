/*
 * Keeps the set of height rectangles handed out for writing, so that a saved game stores just
 * those heights and not the whole grid. GetCellPointer fills m_Changes; saving, the navigation
 * rebuild and the snapshot moves read it or hand it over. On loading, the rectangle list comes
 * first, then the heights of each rectangle in the same order, and the structures derived from the
 * heights are refreshed one rectangle at a time.
 */
#include "core/CBinaryFile.h"
#include "core/CIntRectArray.h"
#include "core/Raster.h"
#include "landscape/CErrorMap.h"
#include "landscape/CHeightField.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/CLandscapeData.h"
#include "landscape/CLocalVariance.h"

#include <algorithm>

void CHeightField::GetCellPointer(int32_t nX0, int32_t nY0, int32_t nX1, int32_t nY1, int16_t*& pHeight,
                                  int32_t& nStride, bool bRecord)
{
    // A caller that means to write through the pointer must ask for the record, or SaveLoad leaves
    // its heights out. The end corner is exclusive and serves the record alone; the pointer
    // depends on the start corner.
    if (bRecord)
        m_Changes.Add(SIntRect{nX0, nY0, nX1, nY1});
    GetHeightFieldPointer(nX0, nY0, pHeight, nStride);
}

bool CHeightField::HasChanges() const
{
    return !m_Changes.IsEmpty();
}

void CHeightField::ClearChanges()
{
    m_Changes.Clear();
    if (g_nHeightLevels > 0)
        m_Changes.SetLevelIndex(4 * g_nHeightLevels + 3);
}

void CHeightField::MoveChangesTo(CLandscapeData& data)
{
    data.m_ChangedRects.Clear();
    data.m_ChangedRects.Swap(m_Changes);
    m_Changes.Clear();
}

void CHeightField::MoveChangesFrom(CLandscapeData& data)
{
    m_Changes.Clear();
    m_Changes.Swap(data.m_ChangedRects);
    data.m_ChangedRects.Clear();
}

bool CHeightField::SaveLoad(CBinaryFile& file, bool bSave, int32_t nVarianceLevels)
{
    if (g_pHeights == nullptr)
        return false;
    CIntRectArray aRects;
    const SIntRect grid{0, 0, g_nHeightSide, g_nHeightSide};
    if (bSave)
    {
        CRectSetIterator it(m_Changes);
        SIntRect r;
        while (it.Next(r))
            if (!aRects.Add(r))
                return false;
    }
    // Loading refuses any rectangle beyond the grid: its heights are read straight into it.
    if (!aRects.SaveLoad(file, bSave, grid))
        return false;
    if (!bSave)
    {
        ClearChanges();
        for (const SIntRect& r : aRects)
            if (r.IsEmpty() || !m_Changes.Add(r))
                return false;
    }
    // Levels beyond those of the grid are cut off. A result below 1 leaves the error map as it is.
    const int32_t nLevels = std::min(nVarianceLevels, g_nHeightLevels);
    for (const SIntRect& r : aRects)
    {
        // The heights are read or written in place: on a grid of side 1025 a rectangle starting at
        // (3, 2) begins at element 2 * 1025 + 3 = 2053, and a pitch of 2050 bytes steps one grid
        // row.
        void* pPixels = g_pHeights + static_cast<ptrdiff_t>(r.y0) * g_nHeightSide + r.x0;
        int nPitch = 2 * g_nHeightSide;
        if (!SaveLoadBitmap(file, bSave, r.GetWidth(), r.GetHeight(), 2, &pPixels, &nPitch))
            return false;
        if (!bSave)
        {
            // The rest of the terrain comes from the landscape file: bring its pyramid and error
            // map up to date with the heights the saved game changed.
            UpdateHeightPyramid(r.x0, r.y0, r.x1, r.y1);
            CLocalVariance variance;
            if (nLevels >= 1 && variance.Compute(r.x0, r.y0, r.x1, r.y1, nLevels))
                g_ErrorMap.WriteVariance(variance);
        }
    }
    return true;
}

bool CHeightField::RebuildNavigation(bool (*pfnRebuildObstacles)(void*, int32_t, int32_t, int32_t, int32_t),
                                     void* pMap) const
{
    if (m_Changes.IsEmpty() || pfnRebuildObstacles == nullptr)
        return false;
    CRectSetIterator it(m_Changes);
    SIntRect r, bounds;
    // The set is not empty here, so the first rectangle seeds the bounds. With (2, 3)-(5, 6) and
    // (10, 1)-(12, 4) the callback gets (2, 1)-(12, 6) in one call.
    it.Next(bounds);
    while (it.Next(r))
        bounds = SIntRect{std::min(bounds.x0, r.x0), std::min(bounds.y0, r.y0), std::max(bounds.x1, r.x1),
                          std::max(bounds.y1, r.y1)};
    return pfnRebuildObstacles(pMap, bounds.x0, bounds.y0, bounds.x1, bounds.y1);
}
