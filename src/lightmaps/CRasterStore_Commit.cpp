// Commit: completely written 16 x 16 blocks move from the written regions into slots of override
// images. Blocks travel as coefficient planes, so a block committed once keeps its exact
// coefficients through every later commit of its image.

#include "lightmaps/CRasterStore.h"

#include "core/Raster.h"
#include "lightmaps/CRasterStorePools.h"
#include "lightmaps/JpegCodec.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Raw size of a 24-bit block, 16 * 16 * 3 = 768 bytes, plus 100 to spare: 868 bytes. A block whose
// stream cannot be encoded within that ends the commit.
constexpr size_t BLOCK_STREAM_CAPACITY = 16 * 16 * 3 + 100;
constexpr size_t IMAGE_SLACK = 1000;
} // namespace

// Encodes the planes into the caller's large scratch buffer first, then keeps a copy of exactly
// nSize bytes. The old data is freed only once the new copy exists, so a failed encode or
// allocation leaves the image as it was.
bool CRasterStore::StoreImage(int nImage, int16_t* const apPlanes[3], uint8_t* pBuffer, size_t nCapacity)
{
    size_t nSize = 0;
    if (!JpegEncodeRaw(m_nSlotColumns * BLOCK, m_nSlotRows * BLOCK, apPlanes, m_nSlotColumns * BLOCK,
                       m_nQuality, pBuffer, nCapacity, &nSize))
        return false;
    uint8_t* pData = static_cast<uint8_t*>(std::malloc(nSize));
    if (pData == nullptr)
        return false;
    std::memcpy(pData, pBuffer, nSize);
    SRasterBlob& image = m_aImages[nImage];
    std::free(image.m_pData);
    image.m_pData = pData;
    image.m_nSize = int32_t(nSize);
    return true;
}

// An image just added has no data yet. It loads as zero planes, so its unfilled slots hold defined
// coefficients when the image is first stored.
bool CRasterStore::LoadImage(int nImage, int16_t* apPlanes[3])
{
    const int32_t nSide = m_nSlotColumns * BLOCK;
    const SRasterBlob& image = m_aImages[nImage];
    if (image.m_pData == nullptr)
    {
        for (int c = 0; c < 3; ++c)
            std::memset(apPlanes[c], 0, sizeof(int16_t) * size_t(nSide) * size_t(m_nSlotRows * BLOCK));
        return true;
    }
    return JpegDecodeRaw(image.m_pData, size_t(image.m_nSize), nSide, m_nSlotRows * BLOCK, m_nQuality,
                         apPlanes, nSide);
}

// Keeps at most one override image decoded in apPlanes and writes it back when a block needs
// another image, and once more at the end. Neighbouring blocks of one image thus share a single
// decode and encode.
bool CRasterStore::Commit()
{
    if (m_pTiles == nullptr)
        return false;
    if (m_Dirty.GetCount() == 0)
        return true;
    const int32_t nPlaneWidth = m_nSlotColumns * BLOCK;
    const size_t nPlaneValues = size_t(nPlaneWidth) * size_t(m_nSlotRows * BLOCK);
    std::vector<int16_t> aPlanes(nPlaneValues * 3);
    int16_t* apPlanes[3] = {&aPlanes[0], &aPlanes[nPlaneValues], &aPlanes[nPlaneValues * 2]};
    const size_t nImageCapacity = nPlaneValues * 3 + IMAGE_SLACK;
    std::vector<uint8_t> aImageBuffer(nImageCapacity);
    uint8_t aBlockStream[BLOCK_STREAM_CAPACITY];
    uint8_t aPixels[BLOCK * BLOCK * 3];
    int16_t aBlockPlanes[3][BLOCK * BLOCK];
    int16_t* apBlockPlanes[3] = {aBlockPlanes[0], aBlockPlanes[1], aBlockPlanes[2]};
    CDynArray<SRectTreeNode*> aParts(256);
    // Index of the image whose coefficients are in apPlanes, or -1 while they belong to none.
    int nCurrent = -1;
    bool bOk = true;

    for (int nBucket = 0; nBucket < CPooledHash::BUCKETS && bOk; ++nBucket)
        for (const CPooledHash::SNode* pNode = m_Dirty.GetBucketHead(nBucket); pNode != nullptr && bOk;
             pNode = pNode->m_pNext)
        {
            const SIntRect b = GetBlockRect(pNode->m_pEntry->m_nBx, pNode->m_pEntry->m_nBy);
            if (b.IsEmpty())
                continue;
            // Written regions are disjoint: the block is complete when their parts add up to it.
            aParts.RemoveAll();
            m_Written.QueryToList(b, aParts);
            // Example for a 16 x 16 block: parts of 16 x 10 and 16 x 6 give 160 + 96 = 256, so it
            // is complete. With the first part alone, 160 is too few and the block waits.
            int64_t nCovered = 0;
            for (SRectTreeNode* pPart : aParts)
            {
                const SIntRect c = pPart->m_pEntry->Intersect(b);
                nCovered += int64_t{c.GetWidth()} * c.GetHeight();
            }
            if (nCovered != int64_t{b.GetWidth()} * b.GetHeight())
                continue; // partly written: stays as written regions
            for (SRectTreeNode* pPart : aParts)
            {
                // The tree holds pointers to rectangles. The cast back to the region works only
                // while m_Rect is its first member.
                const SWrittenRegion* pRegion = reinterpret_cast<const SWrittenRegion*>(pPart->m_pEntry);
                const SIntRect c = pRegion->m_Rect.Intersect(b);
                CopyPixelRect(3, c.GetHeight(),
                              aPixels + size_t(c.y0 - b.y0) * BLOCK * 3 + size_t(c.x0 - b.x0) * 3, BLOCK * 3,
                              pRegion->m_pPixels +
                                  size_t(c.y0 - pRegion->m_Rect.y0) * size_t(pRegion->m_pBlock->m_nPitch) +
                                  size_t(c.x0 - pRegion->m_Rect.x0) * 3,
                              pRegion->m_pBlock->m_nPitch, c.GetWidth());
            }
            size_t nStream = 0;
            // The slot below receives full 16 x 16 planes even when the raster's edge cuts the
            // block. What the decode does not fill must be zero, not values of the block before.
            std::memset(aBlockPlanes, 0, sizeof(aBlockPlanes));
            // Encoding and decoding the block alone yields its coefficients. Quality and the
            // absence of subsampling must match the override images, because the values go into
            // their planes unchanged.
            if (!JpegEncode(b.GetWidth(), b.GetHeight(), aPixels, BLOCK * 3, nullptr, aBlockStream,
                            sizeof(aBlockStream), &nStream, true, JPEG_SUBSAMPLING_NONE, m_nQuality) ||
                !JpegDecodeRaw(aBlockStream, nStream, b.GetWidth(), b.GetHeight(), m_nQuality, apBlockPlanes,
                               BLOCK))
            {
                bOk = false;
                break;
            }

            // A block committed before keeps its image and slot, and its coefficients are
            // overwritten there.
            SOverrideEntry* pEntry = FindOverride(b);
            bool bNew = false;
            if (pEntry == nullptr)
            {
                // m_nUsedSlots counts the slots of the last image only. When that is full, an
                // empty image is appended and counting restarts at 0.
                if (m_nUsedSlots >= m_nSlotColumns * m_nSlotRows)
                {
                    if (m_aImages.Add({nullptr, -1}) < 0)
                    {
                        bOk = false;
                        break;
                    }
                    m_nUsedSlots = 0;
                }
                pEntry = RasterStorePools::GetPool<SOverrideEntry>().Alloc();
                if (pEntry == nullptr)
                {
                    bOk = false;
                    break;
                }
                pEntry->m_Rect = b;
                pEntry->m_nImage = m_aImages.GetSize() - 1;
                pEntry->m_nSlot = m_nUsedSlots++;
                bNew = true;
            }
            if (pEntry->m_nImage != nCurrent)
            {
                // The planes are about to be overwritten, so the current image must be stored
                // first.
                const bool bStored =
                    nCurrent < 0 || StoreImage(nCurrent, apPlanes, aImageBuffer.data(), nImageCapacity);
                // Reset before loading: if the load fails halfway, the final store must not write
                // these planes over an image.
                nCurrent = -1;
                if (!bStored || !LoadImage(pEntry->m_nImage, apPlanes))
                {
                    // A new entry is not in the tree yet and would leak, while one that was found
                    // still belongs to the tree.
                    if (bNew)
                        RasterStorePools::GetPool<SOverrideEntry>().Free(pEntry);
                    bOk = false;
                    break;
                }
                nCurrent = pEntry->m_nImage;
            }
            // Slots run row by row. With 4 columns, slot 6 lies in column 2 of row 1, at x = 32, y
            // = 16.
            const int32_t sx = (pEntry->m_nSlot % m_nSlotColumns) * BLOCK;
            const int32_t sy = (pEntry->m_nSlot / m_nSlotColumns) * BLOCK;
            for (int c = 0; c < 3; ++c)
                for (int y = 0; y < BLOCK; ++y)
                    std::memcpy(apPlanes[c] + size_t(sy + y) * size_t(nPlaneWidth) + size_t(sx),
                                aBlockPlanes[c] + y * BLOCK, BLOCK * sizeof(int16_t));
            if (bNew && m_Overrides.Insert(&pEntry->m_Rect) == nullptr)
            {
                RasterStorePools::GetPool<SOverrideEntry>().Free(pEntry);
                bOk = false;
                break;
            }
            // Last step for a block: its pixels leave the written regions only after its
            // coefficients and its entry are in place. Nodes in aParts may be gone afterwards; the
            // list is refilled for the next block.
            bOk = CutWrittenRegions(b) && bOk;
        }
    // Needed after a failed block too: the blocks done before it are already cut from the written
    // regions, and their coefficients may exist only in apPlanes.
    if (nCurrent >= 0 && !StoreImage(nCurrent, apPlanes, aImageBuffer.data(), nImageCapacity))
        bOk = false;
    m_Dirty.DeleteAll();
    return bOk;
}
