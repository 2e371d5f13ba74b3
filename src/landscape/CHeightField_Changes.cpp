#include "core/CBinaryFile.h"
#include "landscape/CErrorMap.h"
#include "landscape/CHeightField.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/CLandscapeData.h"
#include "landscape/CLocalVariance.h"

#include <algorithm>
#include <new>

void CHeightField::GetCellPointer(int32_t nX0, int32_t nY0, int32_t nX1, int32_t nY1, int16_t*& pHeight,
                                  int32_t& nStride, bool bRecord)
{
    if (bRecord && nX0 < nX1 && nY0 < nY1)
        m_aChanges.insert(m_aChanges.end(), {nX0, nY0, nX1, nY1});
    GetHeightFieldPointer(nX0, nY0, pHeight, nStride);
}

bool CHeightField::HasChanges() const
{
    return !m_aChanges.empty();
}

void CHeightField::ClearChanges()
{
    m_aChanges.clear();
}

void CHeightField::MoveChangesTo(CLandscapeData& data)
{
    delete[] data.m_pChangedRects;
    data.m_pChangedRects = nullptr;
    data.m_nChangedRects = 0;
    if (!m_aChanges.empty())
    {
        data.m_pChangedRects = new (std::nothrow) int32_t[m_aChanges.size()];
        if (data.m_pChangedRects != nullptr)
        {
            std::copy(m_aChanges.begin(), m_aChanges.end(), data.m_pChangedRects);
            data.m_nChangedRects = static_cast<int32_t>(m_aChanges.size() / 4);
        }
    }
    m_aChanges.clear();
}

void CHeightField::MoveChangesFrom(CLandscapeData& data)
{
    m_aChanges.assign(data.m_pChangedRects, data.m_pChangedRects + 4 * data.m_nChangedRects);
    delete[] data.m_pChangedRects;
    data.m_pChangedRects = nullptr;
    data.m_nChangedRects = 0;
}

bool CHeightField::SaveLoad(CBinaryFile& file, bool bSave, int32_t nVarianceLevels)
{
    if (g_pHeights == nullptr)
        return false;
    int32_t nCount = static_cast<int32_t>(m_aChanges.size() / 4);
    if (!file.SaveLoadInt(nCount, bSave))
        return false;
    std::vector<int32_t> aRects;
    if (!bSave)
    {
        // Every rectangle must lie inside the grid: its heights are read straight into it.
        if (nCount < 0 || nCount > file.GetRemaining() / 16)
            return false;
        aRects.resize(static_cast<size_t>(nCount) * 4);
        if (nCount > 0 && !file.Read(aRects.data(), aRects.size() * sizeof(int32_t)))
            return false;
        for (int32_t i = 0; i < nCount; ++i)
        {
            const int32_t* r = &aRects[static_cast<size_t>(i) * 4];
            if (r[0] < 0 || r[1] < 0 || r[0] >= r[2] || r[1] >= r[3] || r[2] > g_nHeightSide ||
                r[3] > g_nHeightSide)
                return false;
        }
        m_aChanges = aRects;
    }
    else if (nCount > 0 && !file.Write(m_aChanges.data(), m_aChanges.size() * sizeof(int32_t)))
        return false;
    for (int32_t i = 0; i < nCount; ++i)
    {
        const int32_t* r = &m_aChanges[static_cast<size_t>(i) * 4];
        const int32_t nWidth = r[2] - r[0], nRows = r[3] - r[1];
        int32_t nPresent = 1;
        if (!file.SaveLoadInt(nPresent, bSave))
            return false;
        if (nPresent != 0)
            for (int32_t y = r[1]; y < r[3]; ++y)
                if (!file.SaveLoad(g_pHeights + static_cast<ptrdiff_t>(y) * g_nHeightSide + r[0],
                                   static_cast<size_t>(nWidth) * sizeof(int16_t), bSave))
                    return false;
        if (!file.SaveLoadMarker("SaveLoadBitmap", bSave))
            return false;
        if (!bSave)
        {
            UpdateHeightPyramid(r[0], r[1], r[2], r[3]);
            CLocalVariance variance;
            if (variance.Compute(r[0], r[1], r[2], r[3], std::min(nVarianceLevels, g_nHeightLevels)))
                g_ErrorMap.WriteVariance(variance);
        }
        (void)nRows;
    }
    return true;
}

bool CHeightField::RebuildNavigation(bool (*pfnRebuildObstacles)(void*, int32_t, int32_t, int32_t, int32_t),
                                     void* pMap) const
{
    if (m_aChanges.empty() || pfnRebuildObstacles == nullptr)
        return false;
    int32_t anBounds[4] = {m_aChanges[0], m_aChanges[1], m_aChanges[2], m_aChanges[3]};
    for (size_t i = 4; i < m_aChanges.size(); i += 4)
    {
        anBounds[0] = std::min(anBounds[0], m_aChanges[i]);
        anBounds[1] = std::min(anBounds[1], m_aChanges[i + 1]);
        anBounds[2] = std::max(anBounds[2], m_aChanges[i + 2]);
        anBounds[3] = std::max(anBounds[3], m_aChanges[i + 3]);
    }
    return pfnRebuildObstacles(pMap, anBounds[0], anBounds[1], anBounds[2], anBounds[3]);
}
