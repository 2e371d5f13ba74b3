/*
 * Keeps changes to a tiled raster as uncompressed rectangles laid over a fixed tile table. GetRect
 * hands out a pointer into a written region or a new buffer, and PutRect either marks the blocks
 * dirty or passes the buffer to WriteRect. WriteRect cuts the area out of older regions before it
 * inserts the new one, so a write adds no overlap. The pieces left by a cut share one
 * reference-counted pixel block. Init must succeed before any write, and a null tile table marks a
 * store that is not set up.
 */
#include "lightmaps/CRasterStore.h"

#include "core/CRectSet.h"
#include "core/Raster.h"
#include "lightmaps/CRasterStorePools.h"

#include <cstdlib>
#include <cstring>

using RasterStorePools::GetPool;

// One pool for the trees of all stores, never deleted, so a store destroyed during program exit
// can still return its nodes.
CRectTreeNodePool& RasterStorePools::GetNodePool()
{
    static CRectTreeNodePool* s_pPool = new CRectTreeNodePool;
    return *s_pPool;
}

// After this, Release does nothing harmful: the region is not borrowed and its pointer is null,
// which std::free accepts.
void SRasterRegion::Reset()
{
    m_pPixels = nullptr;
    m_nPitch = -1;
    m_bBorrowed = 0;
}

void SRasterRegion::Release()
{
    if (!m_bBorrowed)
        std::free(m_pPixels);
    m_pPixels = nullptr;
}

CRasterStore::CRasterStore()
    : m_nWidth(-1), m_nHeight(-1), m_pTiles(nullptr), m_nTileWidth(0), m_nTileHeight(0), m_nTilesPerRow(0),
      m_nTileRows(0), m_nSubsampling(3), m_nQuality(0), m_nSlotColumns(-1), m_nSlotRows(-1),
      m_Written(&RasterStorePools::GetNodePool()), m_Overrides(&RasterStorePools::GetNodePool()),
      m_aImages(10), m_nUsedSlots(-1), m_pScratch(nullptr)
{
}

// Clear returns early when there is no tile table, so keys and tree entries are released here once
// more. The hash's own destructor would not return the keys.
CRasterStore::~CRasterStore()
{
    Clear();
    m_Dirty.DeleteAll();
    ReleaseTrees();
}

bool CRasterStore::Init(int32_t nWidth, int32_t nHeight, int32_t nSubsampling, int32_t nQuality,
                        int32_t nTileWidth, int32_t nTileHeight, const SRasterTile* pTiles)
{
    // Runs before the arguments are checked, so a failed Init leaves an empty store. It also frees
    // the current table, so pTiles must not point to that.
    Clear();
    const int nLevelIndex = CRectTree::GetLevelIndexForExtent(nWidth > nHeight ? nWidth : nHeight);
    if (nWidth <= 0 || nHeight <= 0 || nTileWidth <= 0 || nTileHeight <= 0 || pTiles == nullptr ||
        nLevelIndex < 0)
        return false;
    // Rounds up, so a partial tile at the edge counts: width 1000 with tiles of 256 gives 1255 /
    // 256 = 4. The 64-bit sum cannot overflow.
    const int64_t nTilesPerRow = (int64_t{nWidth} + nTileWidth - 1) / nTileWidth;
    const int64_t nTileRows = (int64_t{nHeight} + nTileHeight - 1) / nTileHeight;
    const int64_t nScratch = int64_t{nTileWidth} * nTileHeight * 3;
    if (nScratch > (int64_t{1} << 30))
        return false;
    m_pTiles = static_cast<SRasterTile*>(std::malloc(sizeof(SRasterTile) * size_t(nTilesPerRow * nTileRows)));
    m_pScratch = static_cast<uint8_t*>(std::malloc(size_t(nScratch)));
    // One of the two may have succeeded; both are freed and nulled so that the store still counts
    // as not set up.
    if (m_pTiles == nullptr || m_pScratch == nullptr)
    {
        std::free(m_pTiles);
        std::free(m_pScratch);
        m_pTiles = nullptr;
        m_pScratch = nullptr;
        return false;
    }
    std::memcpy(m_pTiles, pTiles, sizeof(SRasterTile) * size_t(nTilesPerRow * nTileRows));
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nTileWidth = nTileWidth;
    m_nTileHeight = nTileHeight;
    m_nTilesPerRow = int32_t(nTilesPerRow);
    m_nTileRows = int32_t(nTileRows);
    m_nSubsampling = nSubsampling;
    m_nQuality = nQuality;
    m_nSlotColumns = SLOT_COLUMNS;
    m_nSlotRows = SLOT_ROWS;
    m_nUsedSlots = SLOTS; // the first commit starts a new image
    m_Written.SetLevelIndex(nLevelIndex);
    m_Overrides.SetLevelIndex(nLevelIndex);
    return true;
}

void CRasterStore::ReleaseTrees()
{
    m_Written.ReleaseAll(
        [this](SIntRect* pEntry)
        {
            // The tree holds the address of m_Rect, the first member, which is also the address of
            // the whole region. Moving that member would break this cast and the others like it.
            SWrittenRegion* pRegion = reinterpret_cast<SWrittenRegion*>(pEntry);
            ReleaseBlock(pRegion->m_pBlock);
            GetPool<SWrittenRegion>().Free(pRegion);
        });
    m_Overrides.ReleaseAll([](SIntRect* pEntry)
                           { GetPool<SOverrideEntry>().Free(reinterpret_cast<SOverrideEntry*>(pEntry)); });
}

// Frees the table but not the streams it points to. Width and height keep their values, so they do
// not tell whether the store is set up.
void CRasterStore::Clear()
{
    if (m_pTiles == nullptr)
        return;
    std::free(m_pTiles);
    std::free(m_pScratch);
    m_pTiles = nullptr;
    m_pScratch = nullptr;
    ReleaseTrees();
    for (SRasterBlob& blob : m_aImages)
        std::free(blob.m_pData);
    m_aImages.RemoveAll();
    m_Dirty.DeleteAll();
    m_nSlotColumns = -1;
    m_nSlotRows = -1;
    m_nUsedSlots = -1;
}

void CRasterStore::DiscardChanges()
{
    if (m_pTiles == nullptr)
        return;
    // Init begins with Clear, which frees m_pTiles, so the table has to be copied out before it is
    // passed back in.
    const size_t nBytes = sizeof(SRasterTile) * size_t(m_nTilesPerRow) * size_t(m_nTileRows);
    SRasterTile* pTiles = static_cast<SRasterTile*>(std::malloc(nBytes));
    if (pTiles == nullptr)
        return;
    std::memcpy(pTiles, m_pTiles, nBytes);
    Init(m_nWidth, m_nHeight, m_nSubsampling, m_nQuality, m_nTileWidth, m_nTileHeight, pTiles);
    std::free(pTiles);
}

SIntRect CRasterStore::GetTileRect(int32_t tx, int32_t ty) const
{
    const int32_t x0 = tx * m_nTileWidth;
    const int32_t y0 = ty * m_nTileHeight;
    // The last column and row are clipped: with width 1000 and tiles of 256, column 3 runs from
    // 768 to 1000.
    return {x0, y0, x0 + m_nTileWidth < m_nWidth ? x0 + m_nTileWidth : m_nWidth,
            y0 + m_nTileHeight < m_nHeight ? y0 + m_nTileHeight : m_nHeight};
}

SIntRect CRasterStore::GetBlockRect(int32_t bx, int32_t by) const
{
    const int32_t x0 = bx * BLOCK;
    const int32_t y0 = by * BLOCK;
    return {x0, y0, x0 + BLOCK < m_nWidth ? x0 + BLOCK : m_nWidth,
            y0 + BLOCK < m_nHeight ? y0 + BLOCK : m_nHeight};
}

int CRasterStore::GetWrittenRegionCount() const
{
    int nCount = 0;
    m_Written.Query(GetBounds(), [&](SRectTreeNode*) { ++nCount; });
    return nCount;
}

int CRasterStore::GetOverrideCount() const
{
    int nCount = 0;
    m_Overrides.Query(GetBounds(), [&](SRectTreeNode*) { ++nCount; });
    return nCount;
}

// Each region holds one reference, and the pixels go when the last one is dropped. The block must
// not be used after this call unless the caller knows of another reference.
void CRasterStore::ReleaseBlock(SPixelBlock* pBlock)
{
    if (--pBlock->m_nRefs > 0)
        return;
    std::free(pBlock->m_pData);
    GetPool<SPixelBlock>().Free(pBlock);
}

bool CRasterStore::InsertRegion(const SIntRect& r, SPixelBlock* pBlock, uint8_t* pPixels)
{
    SWrittenRegion* pRegion = GetPool<SWrittenRegion>().Alloc();
    if (pRegion == nullptr)
        return false;
    pRegion->m_Rect = r;
    pRegion->m_pBlock = pBlock;
    pRegion->m_pPixels = pPixels;
    // The tree keeps a pointer to the rectangle, so the region must live as long as its node.
    if (m_Written.Insert(&pRegion->m_Rect) == nullptr)
    {
        GetPool<SWrittenRegion>().Free(pRegion);
        return false;
    }
    // Counted only after success, so on failure the caller's references are unchanged.
    ++pBlock->m_nRefs;
    return true;
}

bool CRasterStore::CutWrittenRegions(const SIntRect& r)
{
    // The matches are listed first because the loop deletes from and inserts into the tree it
    // would otherwise be walking.
    CDynArray<SRectTreeNode*> aMatches(256);
    m_Written.QueryToList(r, aMatches);
    bool bOk = true;
    for (SRectTreeNode* pNode : aMatches)
    {
        SWrittenRegion* pRegion = reinterpret_cast<SWrittenRegion*>(pNode->m_pEntry);
        m_Written.Delete(pNode);
        SIntRect aPieces[4];
        const int nPieces = SubtractIntRect(pRegion->m_Rect, r, aPieces);
        // Everything needed from the region is copied out before it goes back to the pool, where
        // the next InsertRegion may reuse it.
        const SIntRect old = pRegion->m_Rect;
        uint8_t* pOldPixels = pRegion->m_pPixels;
        SPixelBlock* pBlock = pRegion->m_pBlock;
        GetPool<SWrittenRegion>().Free(pRegion);
        // Every part keeps pointing into the same pixel block, at its own top-left pixel.
        for (int i = 0; i < nPieces; ++i)
        {
            // For an old region at (0, 0) with pitch 192, a piece starting at (16, 32) begins 32 *
            // 192 + 16 * 3 = 6192 bytes in.
            uint8_t* pPixels = pOldPixels + size_t(aPieces[i].y0 - old.y0) * size_t(pBlock->m_nPitch) +
                               size_t(aPieces[i].x0 - old.x0) * 3;
            // The insertion stands before bOk, so the remaining pieces are still tried after one
            // fails.
            bOk = InsertRegion(aPieces[i], pBlock, pPixels) && bOk;
        }
        // The old region's reference goes last, keeping the pixels alive while the pieces take
        // theirs. Three pieces take the count from 1 to 4 and then 3; with no pieces a count of 1
        // drops to 0 and the block is freed.
        ReleaseBlock(pBlock);
    }
    return bOk;
}

// With bAdopt the buffer belongs to the store from the call on, even when the write fails, so the
// caller must not free it.
bool CRasterStore::WriteRect(const SIntRect& r, uint8_t* pPixels, int32_t nPitch, bool bAdopt)
{
    if (m_pTiles == nullptr || r.IsEmpty() || !r.IsInside(GetBounds()) || pPixels == nullptr)
    {
        if (bAdopt)
            std::free(pPixels);
        return false;
    }
    uint8_t* pData = pPixels;
    if (!bAdopt)
    {
        const int32_t nRowBytes = r.GetWidth() * 3;
        pData = static_cast<uint8_t*>(std::malloc(size_t(nRowBytes) * size_t(r.GetHeight())));
        if (pData == nullptr)
            return false;
        // Copied with tight rows, before any region is cut, so the source may lie in a region that
        // this write replaces.
        CopyPixelRect(3, r.GetHeight(), pData, nRowBytes, pPixels, nPitch, r.GetWidth());
        nPitch = nRowBytes;
    }
    SPixelBlock* pBlock = GetPool<SPixelBlock>().Alloc();
    if (pBlock == nullptr)
    {
        std::free(pData);
        return false;
    }
    pBlock->m_pData = pData;
    pBlock->m_nPitch = nPitch;
    // This reference is held by the function itself, so the block survives until the insertion has
    // succeeded or failed.
    pBlock->m_nRefs = 1;
    // The cut has to come first, or it would take out the region just inserted.
    const bool bCut = CutWrittenRegions(r);
    const bool bInserted = InsertRegion(r, pBlock, pData);
    ReleaseBlock(pBlock); // the region holds the reference now, or nothing does
    AddDirtyBlocks(r);
    return bCut && bInserted;
}

void CRasterStore::AddDirtyBlocks(const SIntRect& r)
{
    if (r.IsEmpty())
        return;
    // The far edges are exclusive, hence the - 1: x from 10 to 33 touches columns 0 to 2, while x
    // from 10 to 32 stops at column 1.
    for (int32_t by = r.y0 / BLOCK; by <= (r.y1 - 1) / BLOCK; ++by)
        for (int32_t bx = r.x0 / BLOCK; bx <= (r.x1 - 1) / BLOCK; ++bx)
        {
            // Insert does not look for duplicates, so this check keeps one key a block.
            if (m_Dirty.Contains(bx, by))
                continue;
            SDirtyKey* pKey = GetDirtyKeyPool().Alloc();
            if (pKey == nullptr)
                return;
            pKey->m_nBx = bx;
            pKey->m_nBy = by;
            if (m_Dirty.Insert(pKey) < 0)
                GetDirtyKeyPool().Free(pKey);
        }
}

bool CRasterStore::GetRect(const SIntRect& r, bool bForWrite, SRasterRegion& region)
{
    region.x0 = r.x0;
    region.y0 = r.y0;
    region.x1 = r.x1;
    region.y1 = r.y1;
    // Done before the first return, so a region from a failed call can still be released.
    region.Reset();
    if (!bForWrite)
    {
        bool bOwned = false;
        if (!ReadRect(r, &region.m_pPixels, &region.m_nPitch, &bOwned))
            return false;
        region.m_bBorrowed = bOwned ? 0 : 1;
        return true;
    }
    if (m_pTiles == nullptr || r.IsEmpty() || !r.IsInside(GetBounds()))
        return false;
    SWrittenRegion* pContaining = nullptr;
    bool bFirst = true;
    m_Written.Query(r,
                    [&](SRectTreeNode* pNode)
                    {
                        // Looking at the first match is enough: as regions do not overlap, one
                        // that contains r leaves no room for another match.
                        if (bFirst && r.IsInside(pNode->m_pEntry[0]))
                            pContaining = reinterpret_cast<SWrittenRegion*>(pNode->m_pEntry);
                        bFirst = false;
                    });
    if (pContaining != nullptr)
    {
        region.m_nPitch = pContaining->m_pBlock->m_nPitch;
        region.m_pPixels = pContaining->m_pPixels +
                           size_t(r.y0 - pContaining->m_Rect.y0) * size_t(region.m_nPitch) +
                           size_t(r.x0 - pContaining->m_Rect.x0) * 3;
        region.m_bBorrowed = 1;
        return true;
    }
    region.m_nPitch = r.GetWidth() * 3;
    // The contents are uninitialised, so every pixel must be filled before PutRect. std::malloc is
    // required because the store later releases the buffer with std::free.
    region.m_pPixels = static_cast<uint8_t*>(std::malloc(size_t(region.m_nPitch) * size_t(r.GetHeight())));
    return region.m_pPixels != nullptr;
}

bool CRasterStore::PutRect(SRasterRegion& region)
{
    if (region.m_bBorrowed)
    {
        // The caller changed the pixels in place, so there is nothing to store and only the blocks
        // are marked.
        AddDirtyBlocks(region.GetRect());
        return true;
    }
    const bool bOk = WriteRect(region.GetRect(), region.m_pPixels, region.m_nPitch, true);
    // WriteRect has taken or freed the buffer by now; clearing the pointer keeps a later Release
    // from freeing it again.
    region.m_pPixels = nullptr;
    return bOk;
}

void CRasterStore::CollectChangedRects(CRectSet& set) const
{
    const SIntRect bounds = GetBounds();
    m_Overrides.Query(bounds, [&](SRectTreeNode* pNode) { set.Add(*pNode->m_pEntry); });
    m_Written.Query(bounds, [&](SRectTreeNode* pNode) { set.Add(*pNode->m_pEntry); });
}

CRasterStore::SOverrideEntry* CRasterStore::FindOverride(const SIntRect& b) const
{
    SOverrideEntry* pFound = nullptr;
    m_Overrides.Query(b,
                      [&](SRectTreeNode* pNode)
                      {
                          // The query can also return entries that merely overlap, so only an
                          // equal rectangle counts. For a block at the raster's edge, b must be
                          // clipped the same way as the entry.
                          if (*pNode->m_pEntry == b)
                              pFound = reinterpret_cast<SOverrideEntry*>(pNode->m_pEntry);
                      });
    return pFound;
}
