#include "core/CIntRectArray.h"

#include "core/CBinaryFile.h"

#include <algorithm>
#include <utility>

namespace
{
// A piece still to be placed, and the first array index it must be compared with.
struct SPendingPiece
{
    SIntRect m_Rect;
    int m_nFirst;
};
} // namespace

bool CIntRectArray::AddDisjoint(const SIntRect& r, int nFirst)
{
    if (r.IsEmpty())
        return true;
    // Each cut makes at most four pieces, each of which goes on from the index after the
    // rectangle that cut it: an explicit stack instead of recursion, popped in the order the
    // pieces were made so that the array grows in the same order. Pieces appended meanwhile lie
    // outside every pending piece, so scanning them too changes nothing.
    CDynArray<SPendingPiece> aPending(16);
    if (aPending.Add({r, std::max(nFirst, 0)}) < 0)
        return false;
    while (aPending.GetSize() > 0)
    {
        SPendingPiece piece = aPending.RemoveAt(aPending.GetSize() - 1);
        int i = piece.m_nFirst;
        int nCount = GetCount();
        while (i < nCount && !m_aRects[i].Overlaps(piece.m_Rect))
            ++i;
        if (i == nCount)
        {
            if (!Add(piece.m_Rect))
                return false;
            continue;
        }
        SIntRect aPieces[4];
        int nPieces = SubtractIntRect(piece.m_Rect, m_aRects[i], aPieces);
        for (int k = nPieces - 1; k >= 0; --k)
            if (aPending.Add({aPieces[k], i + 1}) < 0)
                return false;
    }
    return true;
}

bool CIntRectArray::SubtractRect(const SIntRect& r)
{
    if (r.IsEmpty())
        return true;
    // From the last rectangle down: pieces appended at the end are never visited again.
    for (int i = GetCount() - 1; i >= 0; --i)
    {
        if (!m_aRects[i].Overlaps(r))
            continue;
        SIntRect aPieces[4];
        int nPieces = SubtractIntRect(m_aRects[i], r, aPieces);
        if (nPieces == 0)
        {
            m_aRects.RemoveAt(i);
            continue;
        }
        m_aRects[i] = aPieces[0];
        for (int k = 1; k < nPieces; ++k)
            if (!Add(aPieces[k]))
                return false;
    }
    return true;
}

bool CIntRectArray::SaveLoad(CBinaryFile& file, bool bSave)
{
    return bSave ? m_aRects.Save(file) : m_aRects.Load(file);
}

bool CIntRectArray::SaveLoad(CBinaryFile& file, bool bSave, const SIntRect& bounds)
{
    if (bSave)
        return m_aRects.Save(file);
    CDynArray<SIntRect> aRead(m_aRects.GetGrowBy());
    if (!aRead.Load(file))
        return false;
    for (const SIntRect& r : aRead)
        if (!r.IsInside(bounds))
            return false;
    m_aRects = std::move(aRead);
    return true;
}

bool SplitIntoTiles(const SIntRect& r, int nTileWidth, int nTileHeight, CIntRectArray& aOut)
{
    if (r.IsEmpty() || nTileWidth < 1 || nTileHeight < 1)
        return true;
    // The piece size along one axis.
    auto pieceSize = [](int64_t nLength, int64_t nTile)
    {
        int64_t nPieces = (nLength + nTile - 1) / nTile;
        int64_t nSize = nLength / nPieces;
        if (nLength % nPieces != 0 && nSize < nTile && nSize < nLength)
            ++nSize;
        return nSize;
    };
    int64_t nPieceWidth = pieceSize(static_cast<int64_t>(r.x1) - r.x0, nTileWidth);
    int64_t nPieceHeight = pieceSize(static_cast<int64_t>(r.y1) - r.y0, nTileHeight);
    for (int64_t x = r.x0; x < r.x1; x += nPieceWidth)
        for (int64_t y = r.y0; y < r.y1; y += nPieceHeight)
        {
            SIntRect piece = {static_cast<int32_t>(x), static_cast<int32_t>(y),
                              static_cast<int32_t>(std::min<int64_t>(x + nPieceWidth, r.x1)),
                              static_cast<int32_t>(std::min<int64_t>(y + nPieceHeight, r.y1))};
            if (!aOut.Add(piece))
                return false;
        }
    return true;
}
