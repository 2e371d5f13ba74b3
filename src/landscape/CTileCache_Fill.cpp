/*
 * Turns a request for a terrain tile into a filled texture. GetTexture finds or takes the tile's
 * record, and FillTile makes a texture if the record has none, locks it and has one of two copiers
 * write the file's pixels into it. A whole level has one stored image per tile; other levels are
 * pieced together from small images named by the index table. The tile file must stay loaded,
 * because each fill reads from it.
 */
#include "landscape/CTileCache.h"
#include "landscape/TileFileFormat.h"
#include "platform/d3d9/D3D9.h"

#include <cstring>

IDirect3DTexture9* CTileCache::GetTexture(int nLevel, int32_t nX, int32_t nY)
{
    if (nLevel < 0 || nLevel >= LEVEL_COUNT || !m_aLevels[nLevel].m_bUsed)
        return nullptr;
    // Level L has 2^(A - L) tiles a side, so A = 12 and level 10 give 4 and accept 0 to 3. The
    // shift needs a used level to be no coarser than A.
    const int32_t nSide = 1 << (m_File.m_nA - nLevel);
    if (nX < 0 || nY < 0 || nX >= nSide || nY >= nSide)
        return nullptr;
    CTileLevel& level = m_aLevels[nLevel];
    int32_t nRecord = level.Find(nX, nY);
    if (nRecord >= 0)
    {
        if (!level.m_bWhole)
            level.Touch(nRecord);
    }
    else
    {
        nRecord = level.Take(nX, nY);
        if (nRecord < 0)
            return nullptr;
        FillTile(level, level.m_aTiles[nRecord]);
    }
    STileRecord& tile = level.m_aTiles[nRecord];
    tile.m_dwFlags = CTileLevel::USED_THIS_FRAME;
    return tile.m_pTexture;
}

bool CTileCache::FillTile(CTileLevel& level, STileRecord& tile)
{
    if (m_pDevice == nullptr)
        return false;
    if (tile.m_pTexture == nullptr)
    {
        const uint32_t nSize = 1u << m_nPoolLog;
        if (FAILED(m_pDevice->CreateTexture(nSize, nSize, 1, 0, m_PoolFormat, D3DPOOL_MANAGED,
                                            &tile.m_pTexture)) ||
            tile.m_pTexture == nullptr)
        {
            tile.m_pTexture = nullptr;
            return false;
        }
        // m_apPool keeps the owning pointer and the record a borrowed one; a later fill of the
        // same record reuses the texture.
        m_apPool.push_back(tile.m_pTexture);
    }
    D3DLOCKED_RECT locked = {};
    if (FAILED(tile.m_pTexture->LockRect(0, &locked, nullptr, 0)) || locked.pBits == nullptr)
        return false;
    if (level.m_bWhole)
        CopyWholeImage(level, tile, static_cast<uint8_t*>(locked.pBits), locked.Pitch);
    else
        CopyIndexedImages(level, tile, static_cast<uint8_t*>(locked.pBits), locked.Pitch);
    tile.m_pTexture->UnlockRect(0);
    return true;
}

void CTileCache::CopyWholeImage(const CTileLevel& level, const STileRecord& tile, uint8_t* pBits,
                                int32_t nPitch) const
{
    // Whole levels exist only with DXT1 textures of the whole-level images' size.
    const uint8_t* pImage = m_File.GetWholeImage(level.m_nLevel, tile.m_nX, tile.m_nY);
    const uint32_t nRowBytes = (1u << TileFileFormat::WHOLE_IMAGE_LOG) / 4 * 8;
    // Block rows are copied one at a time because the locked pitch may be wider than a packed row.
    for (uint32_t nRow = 0; nRow < (1u << TileFileFormat::WHOLE_IMAGE_LOG) / 4; ++nRow)
        std::memcpy(pBits + size_t(nRow) * nPitch, pImage + size_t(nRow) * nRowBytes, nRowBytes);
}

void CTileCache::CopyIndexedImages(const CTileLevel& level, const STileRecord& tile, uint8_t* pBits,
                                   int32_t nPitch) const
{
    // The tile spans 2^(L - B) finest tiles a side; each gives an image of 2^(a - (L - B)) pixels.
    const int nSpanLog = level.m_nLevel - m_File.m_nB;
    // With m_nPoolLog 8, C 7 and a level 2 above B, each image is 2^6 = 64 pixels wide and comes
    // from mip 1, and 4 x 4 of them fill the 256-pixel texture. DXT1 needs nImageLog to be at
    // least 2, since no smaller mip is loaded in that format.
    const int nImageLog = m_nPoolLog - nSpanLog;
    const int nMip = m_File.m_nC - nImageLog;
    const uint32_t nSpan = 1u << nSpanLog;
    const bool bDxt1 = m_File.m_bDxt1;
    // Rows of the image as copied: rows of 4 x 4 blocks (8 bytes each) or rows of 16-bit pixels.
    const uint32_t nImageSide = 1u << nImageLog;
    const uint32_t nRows = bDxt1 ? nImageSide / 4 : nImageSide;
    const uint32_t nRowBytes = bDxt1 ? nImageSide / 4 * 8 : nImageSide * 2;
    for (uint32_t j = 0; j < nSpan; ++j)
        for (uint32_t i = 0; i < nSpan; ++i)
        {
            const uint32_t nIndex =
                m_File.GetIndex(uint32_t(tile.m_nX) * nSpan + i, uint32_t(tile.m_nY) * nSpan + j);
            const uint8_t* pImage = m_File.GetImage(nMip, nIndex);
            // In the DXT1 case above an image is 16 block rows of 128 bytes, so image i = 1, j = 2
            // starts 32 rows down and 128 bytes in.
            uint8_t* pOut = pBits + size_t(j) * nRows * nPitch + size_t(i) * nRowBytes;
            for (uint32_t nRow = 0; nRow < nRows; ++nRow)
                std::memcpy(pOut + size_t(nRow) * nPitch, pImage + size_t(nRow) * nRowBytes, nRowBytes);
        }
}
