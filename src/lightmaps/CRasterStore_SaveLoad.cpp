// The store's part of a saved game: header, written regions (tag 2002 ... 144), override entries
// (tag 20102 ... 10201), the override images and the used-slot count. The stage around it writes
// the section marker.
//
// A saved game is outside input: every rectangle must be one the store could have made (inside
// the raster, written regions apart from each other, override entries on whole blocks), every
// image index and slot must exist. Anything else fails the load, and the store goes back to its
// file's state rather than keep half a saved game.

#include "lightmaps/CRasterStore.h"

#include "core/CBinaryFile.h"
#include "core/Raster.h"
#include "lightmaps/CRasterStorePools.h"

#include <cstdlib>
#include <vector>

namespace
{

// Node, then its 1-child's subtree, then its 0-child's.
template <class F>
void WalkTree(const CRectTree& tree, F&& onEntry)
{
    SRectTreeNode* aStack[CRectTree::STACK_SIZE];
    int nCount = 0;
    if (tree.GetRoot() != nullptr)
        aStack[nCount++] = tree.GetRoot();
    while (nCount > 0)
    {
        SRectTreeNode* pNode = aStack[--nCount];
        onEntry(pNode->m_pEntry);
        if (pNode->m_apChild[0] != nullptr && nCount < CRectTree::STACK_SIZE)
            aStack[nCount++] = pNode->m_apChild[0];
        if (pNode->m_apChild[1] != nullptr && nCount < CRectTree::STACK_SIZE)
            aStack[nCount++] = pNode->m_apChild[1];
    }
}

bool SaveLoadRect(CBinaryFile& file, SIntRect& r, bool bSave)
{
    return file.SaveLoadInt(r.x0, bSave) && file.SaveLoadInt(r.y0, bSave) && file.SaveLoadInt(r.x1, bSave) &&
           file.SaveLoadInt(r.y1, bSave);
}

} // namespace

bool CRasterStore::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (m_pTiles == nullptr)
        return false;
    // The written regions are saved as they stand, never committed first: a commit re-encodes
    // blocks lossily, so a game saved midway would go on with other lighting, and end in other
    // bytes, than the same game never saved.
    int32_t aHeader[6] = {m_nWidth, m_nHeight, m_nSubsampling, m_nQuality, m_nSlotColumns, m_nSlotRows};
    for (int32_t& nValue : aHeader)
        if (!file.SaveLoadInt(nValue, bSave))
            return false;
    if (!bSave)
    {
        // The header is not applied: the store keeps the geometry of its file.
        std::vector<SOverrideEntry> aEntries;
        bool bOk = LoadRegions(file) && LoadOverrides(file, aEntries) && LoadImages(file);
        int32_t nUsedSlots = -1;
        bOk = bOk && file.ReadInt(nUsedSlots) && nUsedSlots >= 0 && nUsedSlots <= SLOTS;
        for (size_t i = 0; i < aEntries.size() && bOk; ++i)
        {
            const SOverrideEntry& entry = aEntries[i];
            SOverrideEntry* pEntry = RasterStorePools::GetPool<SOverrideEntry>().Alloc();
            bOk = entry.m_nImage < GetImageCount() && m_aImages[entry.m_nImage].m_pData != nullptr &&
                  pEntry != nullptr;
            if (bOk)
            {
                *pEntry = entry;
                bOk = m_Overrides.Insert(&pEntry->m_Rect) != nullptr; // refuses a block saved twice
            }
            if (!bOk && pEntry != nullptr)
                RasterStorePools::GetPool<SOverrideEntry>().Free(pEntry);
        }
        if (!bOk)
        {
            DiscardChanges();
            return false;
        }
        m_nUsedSlots = nUsedSlots;
        return true;
    }

    bool bOk = true;
    WalkTree(m_Written,
             [&](SIntRect* pEntry)
             {
                 SWrittenRegion* pRegion = reinterpret_cast<SWrittenRegion*>(pEntry);
                 void* pPixels = pRegion->m_pPixels;
                 int nPitch = pRegion->m_pBlock->m_nPitch;
                 bOk = bOk && file.WriteInt(TAG_REGION) && SaveLoadRect(file, pRegion->m_Rect, true) &&
                       SaveLoadBitmap(file, true, pRegion->m_Rect.GetWidth(), pRegion->m_Rect.GetHeight(), 3,
                                      &pPixels, &nPitch);
             });
    bOk = bOk && file.WriteInt(TAG_REGIONS_END);
    WalkTree(m_Overrides,
             [&](SIntRect* pEntry)
             {
                 SOverrideEntry* pOverride = reinterpret_cast<SOverrideEntry*>(pEntry);
                 bOk = bOk && file.WriteInt(TAG_OVERRIDE) && SaveLoadRect(file, pOverride->m_Rect, true) &&
                       file.WriteInt(pOverride->m_nImage) && file.WriteInt(pOverride->m_nSlot);
             });
    bOk = bOk && file.WriteInt(TAG_OVERRIDES_END) && file.WriteInt(m_aImages.GetSize());
    for (const SRasterBlob& image : m_aImages)
        bOk = bOk && file.WriteInt(image.m_nSize) &&
              (image.m_nSize <= 0 || file.Write(image.m_pData, size_t(image.m_nSize)));
    return bOk && file.WriteInt(m_nUsedSlots);
}

bool CRasterStore::LoadRegions(CBinaryFile& file)
{
    for (;;)
    {
        int32_t nTag = 0;
        if (!file.ReadInt(nTag))
            return false;
        if (nTag == TAG_REGIONS_END)
            return true;
        if (nTag != TAG_REGION)
            return false;
        SIntRect r = {};
        if (!SaveLoadRect(file, r, false) || r.IsEmpty() || !r.IsInside(GetBounds()))
            return false;
        bool bOverlaps = false;
        m_Written.Query(r, [&](SRectTreeNode*) { bOverlaps = true; });
        if (bOverlaps)
            return false;
        void* pPixels = nullptr;
        int nPitch = 0;
        if (!SaveLoadBitmap(file, false, r.GetWidth(), r.GetHeight(), 3, &pPixels, &nPitch) ||
            pPixels == nullptr)
            return false;
        SPixelBlock* pBlock = RasterStorePools::GetPool<SPixelBlock>().Alloc();
        if (pBlock == nullptr)
        {
            std::free(pPixels);
            return false;
        }
        pBlock->m_pData = static_cast<uint8_t*>(pPixels);
        pBlock->m_nPitch = nPitch;
        pBlock->m_nRefs = 1;
        const bool bInserted = InsertRegion(r, pBlock, pBlock->m_pData);
        ReleaseBlock(pBlock);
        if (!bInserted)
            return false;
    }
}

bool CRasterStore::LoadOverrides(CBinaryFile& file, std::vector<SOverrideEntry>& aEntries)
{
    for (;;)
    {
        int32_t nTag = 0;
        if (!file.ReadInt(nTag))
            return false;
        if (nTag == TAG_OVERRIDES_END)
            return true;
        if (nTag != TAG_OVERRIDE)
            return false;
        SOverrideEntry entry = {};
        if (!SaveLoadRect(file, entry.m_Rect, false) || !file.ReadInt(entry.m_nImage) ||
            !file.ReadInt(entry.m_nSlot))
            return false;
        // Only whole blocks, cut at the raster's edge, in an existing image's slot.
        const SIntRect& r = entry.m_Rect;
        if (r.x0 < 0 || r.y0 < 0 || r.x0 % BLOCK != 0 || r.y0 % BLOCK != 0 || r.x0 >= m_nWidth ||
            r.y0 >= m_nHeight || !(r == GetBlockRect(r.x0 / BLOCK, r.y0 / BLOCK)) || entry.m_nImage < 0 ||
            entry.m_nSlot < 0 || entry.m_nSlot >= SLOTS)
            return false;
        aEntries.push_back(entry);
    }
}

bool CRasterStore::LoadImages(CBinaryFile& file)
{
    int32_t nCount = 0;
    if (!file.ReadInt(nCount) || nCount < 0)
        return false;
    const int64_t nRemaining = file.GetRemaining();
    if (nRemaining >= 0 && nCount > nRemaining / 4)
        return false;
    for (SRasterBlob& image : m_aImages)
        std::free(image.m_pData);
    m_aImages.RemoveAll();
    for (int32_t i = 0; i < nCount; ++i)
    {
        int32_t nSize = 0;
        if (!file.ReadInt(nSize) || nSize < -1)
            return false;
        SRasterBlob image = {nullptr, nSize};
        if (nSize > 0)
        {
            const int64_t nLeft = file.GetRemaining();
            if (nLeft >= 0 && nSize > nLeft)
                return false;
            image.m_pData = static_cast<uint8_t*>(std::malloc(size_t(nSize)));
            if (image.m_pData == nullptr || !file.Read(image.m_pData, size_t(nSize)) ||
                m_aImages.Add(image) < 0)
            {
                std::free(image.m_pData);
                return false;
            }
        }
        else if (m_aImages.Add(image) < 0)
            return false;
    }
    return true;
}
