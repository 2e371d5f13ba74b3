// Reading a rectangle: written regions first, then override blocks, then the tiles. The list of
// missing rectangles stays disjoint; each layer fills the parts it holds and cuts them out.

#include "lightmaps/CRasterStore.h"

#include "core/Raster.h"
#include "lightmaps/JpegCodec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{

// Cuts c out of every missing rectangle.
void CutMissing(std::vector<SIntRect>& aMissing, const SIntRect& c)
{
    // Built as a new list, because one rectangle may turn into several while the old list is still
    // being walked.
    std::vector<SIntRect> aKept;
    aKept.reserve(aMissing.size() + 4);
    for (const SIntRect& m : aMissing)
    {
        if (!m.Overlaps(c))
        {
            aKept.push_back(m);
            continue;
        }
        // What remains of m around c is at most four disjoint pieces. Cutting (4,4)-(6,6) out of
        // (0,0)-(10,10) leaves pieces of 100 - 4 = 96 pixels in total.
        SIntRect aPieces[4];
        const int nPieces = SubtractIntRect(m, c, aPieces);
        for (int i = 0; i < nPieces; ++i)
            aKept.push_back(aPieces[i]);
    }
    aMissing.swap(aKept);
}

// The missing parts inside c, their bounding box and their total area.
int64_t GatherParts(const std::vector<SIntRect>& aMissing, const SIntRect& c, std::vector<SIntRect>& aParts,
                    SIntRect& box)
{
    aParts.clear();
    // The missing rectangles are disjoint, so this sum counts no pixel twice. ReadTiles relies on
    // that when it compares the sum with a tile's full area.
    int64_t nArea = 0;
    for (const SIntRect& m : aMissing)
    {
        if (!m.Overlaps(c))
            continue;
        const SIntRect part = m.Intersect(c);
        // The first part starts the box and later ones widen it, so this must come before the
        // push_back. Parts (0,0)-(4,4) and (8,2)-(10,6) give the box (0,0)-(10,6) and an area of
        // 16 + 8 = 24. Without parts the box is left untouched, so callers test the area first.
        box = aParts.empty() ? part
                             : SIntRect{std::min(box.x0, part.x0), std::min(box.y0, part.y0),
                                        std::max(box.x1, part.x1), std::max(box.y1, part.y1)};
        aParts.push_back(part);
        nArea += int64_t{part.GetWidth()} * part.GetHeight();
    }
    return nArea;
}

// Copies every part from a buffer whose first pixel shows (nOriginX, nOriginY) into the output
// of q.
void CopyParts(const std::vector<SIntRect>& aParts, const uint8_t* pSource, int32_t nSourcePitch,
               int32_t nOriginX, int32_t nOriginY, const SIntRect& q, uint8_t* pOut)
{
    // Rows of the output are packed without padding, the same pitch ReadRect allocates with.
    const int32_t nOutPitch = q.GetWidth() * 3;
    for (const SIntRect& part : aParts)
        CopyPixelRect(
            3, part.GetHeight(),
            pOut + size_t(part.y0 - q.y0) * size_t(nOutPitch) + size_t(part.x0 - q.x0) * 3, nOutPitch,
            pSource + size_t(part.y0 - nOriginY) * size_t(nSourcePitch) + size_t(part.x0 - nOriginX) * 3,
            nSourcePitch, part.GetWidth());
}

} // namespace

// Hands out either a pointer into a written region (*pOwned false), valid only while that region's
// pixels live, or a malloc buffer (*pOwned true) that the caller must free. The pitch differs
// between the two: the region's own or the packed width of q. On failure the pixel pointer is null
// and the pitch 0.
bool CRasterStore::ReadRect(const SIntRect& q, uint8_t** ppPixels, int32_t* pPitch, bool* pOwned)
{
    *ppPixels = nullptr;
    *pPitch = 0;
    *pOwned = false;
    // The bounds test also keeps the tile indices that ReadTiles derives from q within the raster.
    if (m_pTiles == nullptr || q.IsEmpty() || !q.IsInside(GetBounds()))
        return false;

    // Written regions are disjoint: one that contains q is the only one found.
    CDynArray<SRectTreeNode*> aRegions(256);
    m_Written.QueryToList(q, aRegions);
    if (aRegions.GetSize() > 0)
    {
        const SWrittenRegion* pFirst = reinterpret_cast<const SWrittenRegion*>(aRegions[0]->m_pEntry);
        // No copy is needed when a single region holds all of q.
        if (q.IsInside(pFirst->m_Rect))
        {
            *pPitch = pFirst->m_pBlock->m_nPitch;
            *ppPixels = pFirst->m_pPixels + size_t(q.y0 - pFirst->m_Rect.y0) * size_t(*pPitch) +
                        size_t(q.x0 - pFirst->m_Rect.x0) * 3;
            return true;
        }
    }

    const int32_t nOutPitch = q.GetWidth() * 3;
    uint8_t* pOut = static_cast<uint8_t*>(std::malloc(size_t(nOutPitch) * size_t(q.GetHeight())));
    if (pOut == nullptr)
        return false;
    std::vector<SIntRect> aMissing{q};
    for (SRectTreeNode* pNode : aRegions)
    {
        const SWrittenRegion* pRegion = reinterpret_cast<const SWrittenRegion*>(pNode->m_pEntry);
        const SIntRect c = pRegion->m_Rect.Intersect(q);
        CopyPixelRect(3, c.GetHeight(),
                      pOut + size_t(c.y0 - q.y0) * size_t(nOutPitch) + size_t(c.x0 - q.x0) * 3, nOutPitch,
                      pRegion->m_pPixels +
                          size_t(c.y0 - pRegion->m_Rect.y0) * size_t(pRegion->m_pBlock->m_nPitch) +
                          size_t(c.x0 - pRegion->m_Rect.x0) * 3,
                      pRegion->m_pBlock->m_nPitch, c.GetWidth());
        // Cutting the part out keeps the later layers from painting older pixels over it.
        CutMissing(aMissing, c);
    }
    // The order decides which pixels win: overrides must be read before the tiles they replace.
    // Both calls may succeed with parts still missing, hence the last test.
    if (!ReadOverrides(q, pOut, aMissing) || !ReadTiles(q, pOut, aMissing) || !aMissing.empty())
    {
        // A failed decode may have left parts unwritten: the buffer never leaves the store.
        std::free(pOut);
        return false;
    }
    *ppPixels = pOut;
    *pPitch = nOutPitch;
    *pOwned = true;
    return true;
}

// Returns true even when parts remain missing, since those are left to the tiles. False means an
// image without data or a failed decode.
bool CRasterStore::ReadOverrides(const SIntRect& q, uint8_t* pOut, std::vector<SIntRect>& aMissing)
{
    if (aMissing.empty() || m_Overrides.IsEmpty())
        return true;
    CDynArray<SRectTreeNode*> aEntries(256);
    m_Overrides.QueryToList(q, aEntries);
    CJpegStream stream;
    // The stream stays open across entries in a row that lie in the same image, so that image is
    // opened once for them.
    int nOpenImage = -1;
    std::vector<SIntRect> aParts;
    uint8_t aBlock[BLOCK * BLOCK * 3];
    for (SRectTreeNode* pNode : aEntries)
    {
        const SOverrideEntry* pEntry = reinterpret_cast<const SOverrideEntry*>(pNode->m_pEntry);
        const SIntRect c = pEntry->m_Rect.Intersect(q);
        SIntRect box = {};
        // Nothing is decoded for a block whose share of q already came from written regions.
        if (GatherParts(aMissing, c, aParts, box) == 0)
            continue;
        if (pEntry->m_nImage != nOpenImage)
        {
            const SRasterBlob& image = m_aImages[pEntry->m_nImage];
            if (image.m_pData == nullptr ||
                !stream.Open(nullptr, image.m_pData, size_t(image.m_nSize), m_nSlotColumns * BLOCK,
                             m_nSlotRows * BLOCK, JPEG_SUBSAMPLING_NONE, m_nQuality))
                return false;
            nOpenImage = pEntry->m_nImage;
        }
        const int32_t sx = (pEntry->m_nSlot % m_nSlotColumns) * BLOCK;
        const int32_t sy = (pEntry->m_nSlot / m_nSlotColumns) * BLOCK;
        // The slot is always 16 x 16, but a block cut at the raster's edge fills only its upper
        // left part. A block 4 pixels wide reads just 4 columns of its slot.
        const SIntRect slot = {sx, sy, sx + pEntry->m_Rect.GetWidth(), sy + pEntry->m_Rect.GetHeight()};
        if (!stream.ReadRect(slot, aBlock, BLOCK * 3))
            return false;
        // The buffer starts at the block's own corner, not at that of c, so the block's corner is
        // the origin here.
        CopyParts(aParts, aBlock, BLOCK * 3, pEntry->m_Rect.x0, pEntry->m_Rect.y0, q, pOut);
        CutMissing(aMissing, c);
        if (aMissing.empty())
            break;
    }
    return true;
}

bool CRasterStore::ReadTiles(const SIntRect& q, uint8_t* pOut, std::vector<SIntRect>& aMissing)
{
    std::vector<SIntRect> aParts;
    const int32_t nOutPitch = q.GetWidth() * 3;
    // q.x1 and q.y1 are exclusive, hence the - 1. With tiles 256 wide and q from 200 to 512, the
    // columns are 0 and 1; 512 / 256 would add column 2, which q does not touch.
    for (int32_t ty = q.y0 / m_nTileHeight; ty <= (q.y1 - 1) / m_nTileHeight && !aMissing.empty(); ++ty)
        for (int32_t tx = q.x0 / m_nTileWidth; tx <= (q.x1 - 1) / m_nTileWidth && !aMissing.empty(); ++tx)
        {
            const SIntRect t = GetTileRect(tx, ty);
            const SIntRect c = t.Intersect(q);
            SIntRect box = {};
            const int64_t nArea = GatherParts(aMissing, c, aParts, box);
            if (nArea == 0)
                continue;
            const SRasterTile& tile = m_pTiles[size_t(ty) * size_t(m_nTilesPerRow) + size_t(tx)];
            if (tile.m_pData == nullptr || tile.m_nSize <= 0)
                return false;
            bool bOk;
            // Both tests matter: the tile must lie wholly inside q, and no pixel of it may have
            // come from a higher layer. Decoding straight into the output would otherwise
            // overwrite newer pixels.
            if (c == t && nArea == int64_t{t.GetWidth()} * t.GetHeight())
            {
                // The whole tile is wanted: straight into the output.
                bOk = JpegDecode(nullptr, tile.m_pData, size_t(tile.m_nSize), t.GetWidth(), t.GetHeight(),
                                 pOut + size_t(t.y0 - q.y0) * size_t(nOutPitch) + size_t(t.x0 - q.x0) * 3,
                                 nOutPitch, JPEG_LAYOUT_3BYTE, true, false, m_nSubsampling, m_nQuality);
            }
            else if (box == t)
            {
                // The missing parts reach all four sides of the tile but leave gaps, or the output
                // already holds some of its pixels. The tile is decoded to the scratch buffer and
                // only the parts are copied.
                bOk = JpegDecode(nullptr, tile.m_pData, size_t(tile.m_nSize), t.GetWidth(), t.GetHeight(),
                                 m_pScratch, m_nTileWidth * 3, JPEG_LAYOUT_3BYTE, true, false, m_nSubsampling,
                                 m_nQuality);
                if (bOk)
                    CopyParts(aParts, m_pScratch, m_nTileWidth * 3, t.x0, t.y0, q, pOut);
            }
            else
            {
                CJpegStream stream;
                // Only the bounding box is decoded, in the tile's own coordinates: for a tile at x
                // = 256, a box from 300 to 310 becomes 44 to 54. The scratch buffer then starts at
                // the box's corner, which is why CopyParts gets box.x0 and box.y0 here.
                bOk = stream.Open(nullptr, tile.m_pData, size_t(tile.m_nSize), t.GetWidth(), t.GetHeight(),
                                  m_nSubsampling, m_nQuality) &&
                      stream.ReadRect(box.Offset(-t.x0, -t.y0), m_pScratch, m_nTileWidth * 3);
                if (bOk)
                    CopyParts(aParts, m_pScratch, m_nTileWidth * 3, box.x0, box.y0, q, pOut);
            }
            if (!bOk)
                return false;
            CutMissing(aMissing, c);
        }
    return true;
}
