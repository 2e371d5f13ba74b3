// Reading the area's lightmap file and negotiating its texture format.

#include "lightmaps/LightmapsStorage.h"

#include "core/Math.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/CShadowCache.h"
#include "lightmaps/JpegCodec.h"
#include "platform/d3d9/DeviceSetup.h"

#include <cstring>

namespace
{

// Loads an area's lightmap file and settles which texture format its tiles get. LoadForArea
// derives the file name, resets the storage and hands over to LoadFile, which maps the file,
// parses it into m_Layout, negotiates the format, creates the stages and then fills tile textures,
// base colour image and lighting rasters in that order. The streams are read straight from the
// mapping by the offsets in m_Layout, so those two members belong together. The mapping stays open
// after a successful load because ReloadBaseImage decodes from it again.
bool IsUncompressedFormat(int32_t nFormat)
{
    return nFormat == D3DFMT_A8R8G8B8 || nFormat == D3DFMT_X8R8G8B8 || nFormat == D3DFMT_R5G6B5;
}

// DXT1 counts as unsupported whatever the device says: tiles are rewritten a rectangle at a time
// and the device layer has no compressor for that.
bool IsFormatSupported(IDirect3DDevice9* pDevice, int32_t nFormat)
{
    if (!IsUncompressedFormat(nFormat))
        return false;
    // Without a device there is nothing to ask, so each uncompressed format passes and a file
    // keeps its own format.
    return pDevice == nullptr || Platform::IsTextureFormatSupportedOn(pDevice, D3DFORMAT(nFormat));
}

} // namespace

bool LightmapsStorage::ChooseTextureFormat(int32_t* pFormat)
{
    const int32_t nFormat = *pFormat;
    if (IsFormatSupported(m_pDevice, nFormat))
        return true;
    if (nFormat == D3DFMT_A8R8G8B8)
    {
        // The 32-bit twin has the same texel size, so the switch counts as success and LoadFile
        // prints no message.
        if (IsFormatSupported(m_pDevice, D3DFMT_X8R8G8B8))
        {
            *pFormat = D3DFMT_X8R8G8B8;
            return true;
        }
        if (IsFormatSupported(m_pDevice, D3DFMT_DXT1))
        {
            *pFormat = D3DFMT_DXT1;
            return false;
        }
        DebugTrace("INFO: device doesn't support 32-bit lightmap formats. Switching to 16-bit\n");
        *pFormat = D3DFMT_R5G6B5;
        return false;
    }
    if (nFormat == D3DFMT_X8R8G8B8)
    {
        if (IsFormatSupported(m_pDevice, D3DFMT_A8R8G8B8))
        {
            *pFormat = D3DFMT_A8R8G8B8;
            return true;
        }
        if (IsFormatSupported(m_pDevice, D3DFMT_DXT1))
        {
            *pFormat = D3DFMT_DXT1;
            return false;
        }
        *pFormat = D3DFMT_R5G6B5;
        return false;
    }
    // A DXT1 file goes on with 16-bit tiles. Other formats reaching this point keep their value,
    // and false tells the caller that the request was not met.
    if (nFormat == D3DFMT_DXT1)
        *pFormat = D3DFMT_R5G6B5;
    return false;
}

CStr LightmapsStorage::GetLightFileName(const char* pszLandFile)
{
    return CStr(pszLandFile != nullptr ? pszLandFile : "").ChangeExtension("light");
}

bool LightmapsStorage::LoadForArea(const char* pszLandFile)
{
    const CStr strName = GetLightFileName(pszLandFile);
    // The reset comes before the pool release, since pool memory is kept while a cache still holds
    // entries.
    Reset(true);
    // A new area: the shadow cache's blocks go back to the system (kept while any cache holds entries).
    CShadowCache::FreePoolMemory();
    return LoadFile(strName.GetString());
}

// Decodes over the existing pixels, three bytes each in rows of R * 3 bytes, so the image must be
// allocated and the file mapped beforehand. Colour edits made since the last decode are
// overwritten.
bool LightmapsStorage::DecodeBaseImage()
{
    if (m_pBaseImage == nullptr || m_pBaseImage->GetPixels() == nullptr || m_pMappedFile == nullptr)
        return false;
    const int32_t R = m_Layout.m_nResolution;
    const SLightStream& stream = m_Layout.m_BaseStream;
    return JpegDecode(nullptr, m_pMappedFile->GetData() + stream.m_nOffset, stream.m_nSize, R, R,
                      m_pBaseImage->GetPixels(), R * 3, JPEG_LAYOUT_3BYTE, true, false,
                      m_Layout.m_nBaseSubsampling, m_Layout.m_nBaseQuality);
}

bool LightmapsStorage::ReloadBaseImage()
{
    return DecodeBaseImage();
}

bool LightmapsStorage::LoadFile(const char* pszFile)
{
    // A file read over an earlier one replaces it: stages left from before would be indexed with
    // this file's layout.
    FreeStages();
    m_pBaseImage.reset();
    m_strFileName = pszFile != nullptr ? pszFile : "";
    m_pMappedFile = std::make_unique<CMappedFile>();
    if (m_pMappedFile->Open(m_strFileName.GetString()) == nullptr)
    {
        m_pMappedFile.reset();
        return false;
    }
    CStr strError;
    if (!ParseLightFile(m_pMappedFile->GetData(), m_pMappedFile->GetSize(), m_Layout, &strError))
    {
        DebugTrace("Lightmap file %s refused: %s\n", m_strFileName.GetString(), strError.GetString());
        m_pMappedFile.reset();
        // A refused file may have filled part of the layout, so it is cleared along with the
        // mapping its offsets refer to.
        m_Layout = SLightFileLayout();
        return false;
    }
    int32_t nFormat = m_Layout.m_nFormat;
    if (!ChooseTextureFormat(&nFormat))
        DebugTrace("INFO: Can not load lightmaps in specified format; changing as necessary\n");
    // Catches a format that negotiation left unchanged because it is neither 32-bit, 16-bit nor
    // DXT1.
    if (!IsUncompressedFormat(nFormat))
    {
        DebugTrace("Lightmap file %s refused: texture format %d cannot be used\n", m_strFileName.GetString(),
                   int(nFormat));
        m_pMappedFile.reset();
        m_Layout = SLightFileLayout();
        return false;
    }
    m_nTileSide = m_Layout.m_nTileSide;
    m_nTiles = m_Layout.m_nTiles;
    m_nFormat = nFormat;
    for (const SLightStageTimes& times : m_Layout.m_aStages)
    {
        // Stages are added in layout order, so index s here also selects the streams of stage s
        // below. The size passed leaves out the border lumels: a tile side of 34 gives 32.
        CLightmapStage* pStage =
            new CLightmapStage(this, times.m_dDisplayTime, times.m_dLightingTime, m_nTileSide - 2, m_nTiles);
        m_apStages.Add(pStage);
    }

    const uint8_t* pData = m_pMappedFile->GetData();
    for (int s = 0; s < GetStageCount(); ++s)
        for (int32_t ty = 0; ty < m_nTiles; ++ty)
            for (int32_t tx = 0; tx < m_nTiles; ++tx)
            {
                const SLightStream& stream = m_Layout.GetTileStream(s, tx, ty);
                // Filling from the stream needs neither base image nor raster, which do not exist
                // yet. The result is not tested, so the load continues whatever it is.
                FillTileTexture(s, tx, ty, {0, 0, m_nTileSide, m_nTileSide}, pData + stream.m_nOffset,
                                int32_t(stream.m_nSize), m_Layout.m_nTileSubsampling,
                                m_Layout.m_nTileQuality);
            }

    const int32_t R = m_Layout.m_nResolution;
    // Allocated first because DecodeBaseImage returns false without pixels to write to.
    m_pBaseImage = std::make_unique<CImageRGB>(R, R);
    ResetChangedColor();
    if (!DecodeBaseImage())
    {
        DebugTrace("Lightmap file %s: the base colour image cannot be decoded\n", m_strFileName.GetString());
        m_pBaseImage.reset();
        return false;
    }

    // One table serves all stages, as each pass overwrites every entry. Blocks lie row by row:
    // with 4 blocks across, block (1, 2) is entry 9.
    std::vector<SRasterTile> aBlocks(size_t(m_Layout.m_nBlocksX) * size_t(m_Layout.m_nBlocksY));
    for (int s = 0; s < GetStageCount(); ++s)
    {
        for (int32_t by = 0; by < m_Layout.m_nBlocksY; ++by)
            for (int32_t bx = 0; bx < m_Layout.m_nBlocksX; ++bx)
            {
                const SLightStream& stream = m_Layout.GetBlockStream(s, bx, by);
                aBlocks[size_t(by) * size_t(m_Layout.m_nBlocksX) + size_t(bx)] = {pData + stream.m_nOffset,
                                                                                  int32_t(stream.m_nSize)};
            }
        if (!m_apStages[s]->GetRaster().Init(R, R, m_Layout.m_nBlockSubsampling, m_Layout.m_nBlockQuality,
                                             m_Layout.m_nBlockWidth, m_Layout.m_nBlockHeight, aBlocks.data()))
            return false;
    }
    return true;
}
