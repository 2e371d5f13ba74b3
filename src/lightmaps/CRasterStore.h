#pragma once

// One large raster of 3-byte pixels (a lightmap stage's lighting) kept compressed: a grid of JPEG
// tiles that stay in the caller's memory (the mapped lightmap file) and are decoded only where a
// caller reads. Writes stay uncompressed as written regions until a commit, which re-encodes every
// completely written 16 x 16 block into a slot of an override image (256 x 256 pixels, 256
// slots). Reads prefer written regions, then override blocks, then the tiles. The tiles are never
// rewritten, so a saved game carries only the changes.
//
// The game never commits: a commit re-encodes lossily, and at a save it would make a game saved
// midway go on with other lighting than the same game never saved. Written regions therefore carry
// every change, uncompressed, in memory and in saves. A write takes over the regions it covers, so
// the store grows with the ground relit, not with how often it is relit: a save holds 3 bytes a
// lumel of that ground and a rectangle a region (in memory a written piece stays whole while any
// part of it is left).
//
// Failures: a decode that fails makes the read fail, and its buffer is never handed out, so no
// uninitialised memory reaches a texture or a save. A saved form whose tags, rectangles, image
// indexes or slots do not fit the store fails the load and leaves the store as its file had it.

#include "core/CBlockPool.h"
#include "core/CDynArray.h"
#include "core/CRectTree.h"
#include "core/SIntRect.h"
#include "lightmaps/CPooledHash.h"

#include <cstdint>
#include <vector>

class CBinaryFile;
class CRectSet;

// One tile's stream in the caller's memory.
struct SRasterTile
{
    const uint8_t* m_pData;
    int32_t m_nSize;
};

// One override image: an abbreviated stream of 256 x 256 pixels. No data and size -1 until the
// commit that opened it stores it.
struct SRasterBlob
{
    uint8_t* m_pData;
    int32_t m_nSize;
};

// A rectangle handed to a caller for reading or writing.
struct SRasterRegion
{
    int32_t x0, y0, x1, y1;
    uint8_t* m_pPixels;
    int32_t m_nPitch;
    int32_t m_bBorrowed; // 1: the pixels lie inside a written region of the store

    SIntRect GetRect() const { return {x0, y0, x1, y1}; }
    void Reset();
    // Frees the pixels unless borrowed.
    void Release();
};

class CRasterStore
{
public:
    // Saved-form tags.
    enum : int32_t
    {
        TAG_REGION = 2002,
        TAG_REGIONS_END = 144,
        TAG_OVERRIDE = 20102,
        TAG_OVERRIDES_END = 10201,
    };
    static constexpr int BLOCK = 16;
    static constexpr int SLOT_COLUMNS = 16;
    static constexpr int SLOT_ROWS = 16;
    static constexpr int SLOTS = SLOT_COLUMNS * SLOT_ROWS;

    CRasterStore();
    virtual ~CRasterStore();
    CRasterStore(const CRasterStore&) = delete;
    CRasterStore& operator=(const CRasterStore&) = delete;

    // Takes the tile table (tiles per row x tile rows entries, row-major, copied; the streams stay
    // the caller's). False for sizes that make no raster.
    bool Init(int32_t nWidth, int32_t nHeight, int32_t nSubsampling, int32_t nQuality, int32_t nTileWidth,
              int32_t nTileHeight, const SRasterTile* pTiles);
    void Clear();
    // Drops every change and keeps the tiles.
    void DiscardChanges();

    // The pixels of r. owned = true: a new buffer (pitch width x 3) the caller frees with
    // std::free. owned = false: a pointer into a written region, valid until the next write or
    // commit. False for a rectangle outside the raster or a failed decode (no buffer then).
    bool ReadRect(const SIntRect& r, uint8_t** ppPixels, int32_t* pPitch, bool* pOwned);
    // bForWrite: the current pixels are not needed; the caller fills the result completely.
    bool GetRect(const SIntRect& r, bool bForWrite, SRasterRegion& region);
    // Gives a changed rectangle back (a buffer of its own is adopted and the record's pointer
    // cleared).
    bool PutRect(SRasterRegion& region);
    // Stores a copy of the pixels (or, with bAdopt, the std::malloc'ed buffer itself) for r.
    bool WriteRect(const SIntRect& r, uint8_t* pPixels, int32_t nPitch, bool bAdopt);
    void AddDirtyBlocks(const SIntRect& r);
    // Re-encodes the completely written dirty blocks into override images. Lossy, and unused by
    // the game (see above); the override layer is still read from saves that hold one.
    bool Commit();
    // Adds the rectangle of every override entry, then of every written region.
    void CollectChangedRects(CRectSet& set) const;
    // Saving leaves the store as it is: written regions go into the file uncommitted.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    int32_t GetWidth() const { return m_nWidth; }
    int32_t GetHeight() const { return m_nHeight; }
    int32_t GetQuality() const { return m_nQuality; }
    int GetImageCount() const { return m_aImages.GetSize(); }
    int32_t GetUsedSlots() const { return m_nUsedSlots; }
    int GetWrittenRegionCount() const;
    int GetOverrideCount() const;
    int32_t GetDirtyCount() const { return m_Dirty.GetCount(); }

private:
    struct SPixelBlock
    {
        uint8_t* m_pData;
        int32_t m_nPitch;
        int32_t m_nRefs;
    };
    struct SWrittenRegion
    {
        SIntRect m_Rect;
        SPixelBlock* m_pBlock;
        uint8_t* m_pPixels; // the rectangle's top-left pixel inside the block
    };
    struct SOverrideEntry
    {
        SIntRect m_Rect;
        int32_t m_nImage;
        int32_t m_nSlot;
    };

    SIntRect GetBounds() const { return {0, 0, m_nWidth, m_nHeight}; }
    SIntRect GetTileRect(int32_t tx, int32_t ty) const;
    SIntRect GetBlockRect(int32_t bx, int32_t by) const;
    bool InsertRegion(const SIntRect& r, SPixelBlock* pBlock, uint8_t* pPixels);
    void ReleaseBlock(SPixelBlock* pBlock);
    // Takes r's area out of the written regions, keeping their parts outside r.
    bool CutWrittenRegions(const SIntRect& r);
    void ReleaseTrees();
    SOverrideEntry* FindOverride(const SIntRect& b) const;

    // ReadRect's layers; each fills the missing parts it can and takes them off the list.
    bool ReadOverrides(const SIntRect& q, uint8_t* pOut, std::vector<SIntRect>& aMissing);
    bool ReadTiles(const SIntRect& q, uint8_t* pOut, std::vector<SIntRect>& aMissing);

    // Commit's steps.
    bool StoreImage(int nImage, int16_t* const apPlanes[3], uint8_t* pBuffer, size_t nCapacity);
    bool LoadImage(int nImage, int16_t* apPlanes[3]);

    bool LoadRegions(CBinaryFile& file);
    bool LoadOverrides(CBinaryFile& file, std::vector<SOverrideEntry>& aEntries);
    bool LoadImages(CBinaryFile& file);

    int32_t m_nWidth;
    int32_t m_nHeight;
    SRasterTile* m_pTiles; // owned table
    int32_t m_nTileWidth;
    int32_t m_nTileHeight;
    int32_t m_nTilesPerRow;
    int32_t m_nTileRows;
    int32_t m_nSubsampling;
    int32_t m_nQuality;
    int32_t m_nSlotColumns;
    int32_t m_nSlotRows;
    CRectTree m_Written;
    CRectTree m_Overrides;
    CDynArray<SRasterBlob> m_aImages;
    int32_t m_nUsedSlots;
    CPooledHash m_Dirty;
    uint8_t* m_pScratch; // one tile
};
